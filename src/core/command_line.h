#pragma once
// What every program's command line has in common: --help and --version
// answered on standard output with status 0, a usage error told on standard
// error with the way to the help and status 2, the one meaning of `-o DIR`
// (a folder that exists), and the one parser every program reads its
// arguments with.
//
// Each program declares its options once, as a table of `Option` rows; the
// parser reads the command line by it and `optionList` writes the option
// list of --help from it. The parser's rules:
// - `--name=value` and `--name value` for an option that takes a value,
//   `-o value` for its short name; a value may start with "-".
// - "-" and anything not starting with "-" is an operand (or, first, the
//   command); after "--" everything is.
// - --help, -h and --version are answered where they stand (also after a
//   command), unless a usage error comes before them.
// - A program with commands takes each option with its command only
//   (`Option::commands`), and the options of every command anywhere.
// The messages of a usage error name an option by its long name, or by its
// short name when it has none, whichever of the two was typed:
//   --output-dir needs a value
//   --json takes no value
//   --from: 2024-02-31 is not a date (YYYY-MM-DD)
//   unknown option --frobnicate           (named as typed, without "=value")
//   list takes no --json                  (an option of another command)
//   --json comes after the command
//   unknown command remove
//   no command given (add, list, export or report)
//   list takes no argument FILE
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torvix {

inline constexpr int kUsageErrorStatus = 2;

struct ProgramText {
  std::string_view name;  // "torvix-decode"
  std::string_view help;  // the --help text, ending in a newline
};

// What an option's value must be, checked by the parser: "--from: VALUE is
// not " + `what`.
struct ValueKind {
  bool (*accepts)(std::string_view value);
  std::string_view what;  // "a date (YYYY-MM-DD)"
};

// One row of a program's option table. A row without names is a heading
// of the option list in --help.
struct Option {
  std::string_view longName;   // "--output-dir"; empty when it has only a short name
  std::string_view shortName;  // "-o", or empty
  std::string_view valueName;  // "DIR" when it takes a value, empty for a switch
  std::string_view help;       // its text in --help; "\n" starts a line below
  std::string_view commands = {};     // "export report": the commands that take it; empty: all
  const ValueKind* kind = nullptr;    // a check of its value, or none
};
using OptionTable = std::span<const Option>;

// Every program's rows for --help and --version.
inline constexpr Option kHelpOption{"--help", "-h", "", "show this text"};
inline constexpr Option kVersionOption{"--version", "", "", "show the program's version"};

// A heading line of the option list (`text` ends in ':').
constexpr Option optionHeading(std::string_view text) { return Option{"", "", "", text}; }

struct Command {
  std::string_view name;  // "export"
  bool takesOperands;     // files, a folder
};

struct CommandLineRules {
  OptionTable options;
  std::span<const Command> commands = {};  // none: the program takes no command
  bool takesOperands = false;              // for a program without commands
};

// One option as given: its name (long, else short) and its value, if any.
struct GivenOption {
  std::string_view name;
  std::string value;
};

struct CommandLine {
  std::string command;                // empty for a program without commands
  std::vector<GivenOption> options;   // in the order given
  std::vector<std::string> operands;
  std::string answer;                 // "--help" or "--version" when asked for
  std::string problem;                // the usage error, or empty

  bool has(std::string_view name) const;
  // The value given last for the option, or nothing when it was not given.
  std::optional<std::string> value(std::string_view name) const;
};

// Reads `arguments` (argv without the program's name) by `rules`; stops at
// the first answer or problem.
CommandLine parseCommandLine(const CommandLineRules& rules, std::span<const std::string_view> arguments);

// The same for main's arguments; answers --help or --version, or reports
// the usage error. Returns the exit status when the program ends here. The
// operands are files: on Windows their wildcards are expanded
// (platform::expandFileArguments).
std::optional<int> readCommandLine(const ProgramText& program, const CommandLineRules& rules, int argc,
                                   char** argv, CommandLine& line);

// The option list of --help: a line per option (its names and value, its
// text in a column), continuation lines and headings as the rows say.
std::string optionList(OptionTable table);

// "2024-02-29" as the number 20240229, or nothing when the text is not a
// day of the calendar as YYYY-MM-DD.
std::optional<std::int64_t> calendarDateKey(std::string_view text);
bool isCalendarDate(std::string_view text);
inline constexpr ValueKind kDateValue{isCalendarDate, "a date (YYYY-MM-DD)"};

// "--from: 2024-02-31 is not a date (YYYY-MM-DD)": the words for any value
// an option does not take.
std::string badValue(std::string_view option, std::string_view value, std::string_view what);

// "torvix-decode 1.51": the program's name and the project's version.
std::string versionLine(std::string_view program);

// For --help and -h (the help) and --version (the version line): writes the
// answer on standard output and returns the exit status; nothing for any
// other argument.
std::optional<int> answerHelpOrVersion(const ProgramText& program, std::string_view argument);

// "PROGRAM: PROBLEM" and "Try 'PROGRAM --help'." on standard error; returns
// the usage error's status.
int usageError(const ProgramText& program, std::string_view problem);

// Why `folder` cannot take a program's outputs (empty, missing, not a
// folder), or nothing when it can.
std::optional<std::string> outputFolderProblem(std::string_view folder);

}  // namespace torvix
