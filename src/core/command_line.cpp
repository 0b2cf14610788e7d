/*
 * Turns the program's arguments into a CommandLine and writes the texts that go with it.
 * readCommandLine passes argv to parseCommandLine, where a Reader walks the arguments once and
 * fills options and operands until a problem or an answer is set; readCommandLine then acts on
 * whichever it finds. The option table drives both the parsing and the layout of optionList. Names
 * in the result are views into that table, so the table must outlive the CommandLine. The date
 * functions serve as a value check that the parser calls through an option's ValueKind.
 */
#include "core/command_line.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/version.h"
#include "platform/files.h"

namespace torvix {

namespace {

bool isHeading(const Option& option) { return option.longName.empty() && option.shortName.empty(); }

// The name messages and `GivenOption` use: the long one, else the short one.
std::string_view nameOf(const Option& option) {
  return option.longName.empty() ? option.shortName : option.longName;
}

bool isAnswer(const Option& option) {
  return option.longName == kHelpOption.longName || option.longName == kVersionOption.longName;
}

// Compares whole words of a list parted by single spaces: in "export report", "report" matches on
// the second round, while "port" never does.
bool listsWord(std::string_view words, std::string_view word) {
  while (!words.empty()) {
    const std::size_t space = words.find(' ');
    if (words.substr(0, space) == word) return true;
    words = space == std::string_view::npos ? std::string_view() : words.substr(space + 1);
  }
  return false;
}

// "-o" or "--output-dir" as typed, without an "=value".
const Option* findOption(OptionTable table, std::string_view typed) {
  for (const Option& option : table) {
    if (isHeading(option)) continue;
    // takeOption passes at least two characters, so a row's empty long or short name cannot match
    // here.
    if (typed == option.longName || typed == option.shortName) return &option;
  }
  return nullptr;
}

const Command* findCommand(std::span<const Command> commands, std::string_view name) {
  for (const Command& command : commands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// "add, list, export or report"
std::string commandNames(std::span<const Command> commands) {
  std::string names;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (i > 0) names += i + 1 == commands.size() ? " or " : ", ";
    names += commands[i].name;
  }
  return names;
}

// Reads one argument after another; the problem of the first that is
// wrong ends it.
class Reader {
 public:
  Reader(const CommandLineRules& rules, std::span<const std::string_view> arguments, CommandLine& line)
      : rules_(rules), arguments_(arguments), line_(line) {}

  void readAll() {
    // takeOption may also advance next_ to consume a value, so the index is shared state and not a
    // loop counter.
    while (next_ < arguments_.size() && line_.problem.empty() && line_.answer.empty()) {
      const std::string_view argument = arguments_[next_++];
      // An empty argument and a lone "-" are shorter than two characters, so both go to the
      // operands.
      if (optionsEnded_ || argument.size() < 2 || argument[0] != '-') {
        takeOperand(argument);
      } else if (argument == "--") {
        optionsEnded_ = true;
      } else {
        takeOption(argument);
      }
    }
    // Runs after the loop because only the end of the arguments shows that no command came; a
    // --help given alone has set the answer and skips this.
    if (line_.problem.empty() && line_.answer.empty() && !rules_.commands.empty() && command_ == nullptr) {
      line_.problem = "no command given (" + commandNames(rules_.commands) + ")";
    }
  }

 private:
  void takeOperand(std::string_view argument) {
    // The first operand is taken as the command even after "--". From then on that command's
    // takesOperands decides, not the one in the rules.
    if (!rules_.commands.empty() && command_ == nullptr) {
      command_ = findCommand(rules_.commands, argument);
      if (command_ == nullptr) {
        line_.problem = "unknown command " + std::string(argument);
      } else {
        line_.command = argument;
      }
    } else if (command_ ? command_->takesOperands : rules_.takesOperands) {
      line_.operands.emplace_back(argument);
    } else {
      line_.problem = (command_ ? std::string(command_->name) + " " : std::string()) + "takes no argument " +
                      std::string(argument);
    }
  }

  void takeOption(std::string_view argument) {
    // Only arguments starting with "--" are split at '=': "--from=x" looks up "--from", but "-o=x"
    // is looked up whole. With npos, substr keeps the entire argument.
    const std::size_t equals = argument.starts_with("--") ? argument.find('=') : std::string_view::npos;
    const std::string_view typed = argument.substr(0, equals);
    const Option* option = findOption(rules_.options, typed);
    if (option == nullptr) {
      line_.problem = "unknown option " + std::string(typed);
      return;
    }
    const std::string name(nameOf(*option));
    // This test must precede the next one, which reads command_->name. Options with an empty
    // commands list skip both and work before any command.
    if (!option->commands.empty() && command_ == nullptr) {
      line_.problem = name + " comes after the command";
      return;
    }
    if (!option->commands.empty() && !listsWord(option->commands, command_->name)) {
      line_.problem = std::string(command_->name) + " takes no " + name;
      return;
    }
    std::string value;
    if (option->valueName.empty()) {
      // A value on a switch is a problem before it can be an answer, so "--help=x" ends in a usage
      // error and not in the help text.
      if (equals != std::string_view::npos) line_.problem = name + " takes no value";
      if (line_.problem.empty() && isAnswer(*option)) {
        line_.answer = name;
        return;
      }
    } else if (equals != std::string_view::npos) {
      // "--from=" gives an empty value here, which still goes through the option's check below.
      value = argument.substr(equals + 1);
    } else if (next_ < arguments_.size()) {
      // The next argument is taken whatever it looks like, so a "--" here becomes the value and
      // does not end the options.
      value = arguments_[next_++];
    } else {
      line_.problem = name + " needs a value";
    }
    if (line_.problem.empty() && option->kind != nullptr && !option->kind->accepts(value)) {
      line_.problem = badValue(name, value, option->kind->what);
    }
    // The stored name views the table row, while the value is an owned copy.
    if (line_.problem.empty()) line_.options.push_back({nameOf(*option), std::move(value)});
  }

  const CommandLineRules& rules_;
  std::span<const std::string_view> arguments_;
  CommandLine& line_;
  std::size_t next_ = 0;
  bool optionsEnded_ = false;
  // Points into rules_.commands; stays null until the command is read, and for good in a program
  // without commands.
  const Command* command_ = nullptr;
};

// "  -o, --output-dir DIR": an option's names and value in --help.
std::string namesColumn(const Option& option) {
  std::string names = "  ";
  if (option.shortName.empty()) {
    // Four blanks stand in for "-o, ", so long names line up whether or not a short one precedes
    // them.
    names += "    ";
  } else {
    names += option.shortName;
    if (!option.longName.empty()) names += ", ";
  }
  names += option.longName;
  if (!option.valueName.empty()) names += " " + std::string(option.valueName);
  return names;
}

// Names wider than this put their text on the line below.
constexpr std::size_t kWidestNamesInline = 30;

}  // namespace

// Expects the name as nameOf gives it: for a row with both names, asking for the short one finds
// nothing.
bool CommandLine::has(std::string_view name) const {
  return std::any_of(options.begin(), options.end(), [&](const GivenOption& given) { return given.name == name; });
}

// Later matches overwrite earlier ones. A switch that was given yields an empty string, which
// differs from nothing.
std::optional<std::string> CommandLine::value(std::string_view name) const {
  std::optional<std::string> last;
  for (const GivenOption& given : options) {
    if (given.name == name) last = given.value;
  }
  return last;
}

CommandLine parseCommandLine(const CommandLineRules& rules, std::span<const std::string_view> arguments) {
  CommandLine line;
  Reader(rules, arguments, line).readAll();
  return line;
}

std::optional<int> readCommandLine(const ProgramText& program, const CommandLineRules& rules, int argc,
                                   char** argv, CommandLine& line) {
  // With argc 0 both ends are argv, giving an empty list rather than a range that runs backwards.
  const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
  line = parseCommandLine(rules, arguments);
  if (!line.problem.empty()) return usageError(program, line.problem);
  if (!line.answer.empty()) return answerHelpOrVersion(program, line.answer);
  // Every operand names files; on Windows the program expands their
  // wildcards itself, as a shell would.
  line.operands = platform::expandFileArguments(line.operands);
  return std::nullopt;
}

std::string optionList(OptionTable table) {
  std::size_t column = 0;
  for (const Option& option : table) {
    const std::size_t width = namesColumn(option).size();
    // The column is two past the widest names that fit: "  -o, --output-dir DIR" is 22 wide and
    // asks for column 24. Wider names are left out so that one long row does not push all texts to
    // the right.
    if (!isHeading(option) && width <= kWidestNamesInline) column = std::max(column, width + 2);
  }
  std::string list;
  for (const Option& option : table) {
    if (isHeading(option)) {
      list += std::string(option.help) + "\n";
      continue;
    }
    // The names, then each line of the text in the column: on the names'
    // line when they leave room for it.
    std::string line = namesColumn(option);
    std::string_view help = option.help;
    for (bool first = true; !help.empty(); first = false) {
      // Writes out what is pending: the previous text line, or names too wide for the column. An
      // option without help text never enters the loop, and its names are written after it.
      if (!first || line.size() + 2 > column) {
        list += line + "\n";
        line.clear();
      }
      // The line is empty or at least two short of the column by now, so resize only pads and
      // never cuts off a name.
      line.resize(column, ' ');
      const std::size_t newline = help.find('\n');
      line += help.substr(0, newline);
      help = newline == std::string_view::npos ? std::string_view() : help.substr(newline + 1);
    }
    list += line + "\n";
  }
  return list;
}

// Packs the eight digits into one number, so keys compare in the order of their dates. For
// "2024-02-29" the key 20240229 splits into year 2024, month 20240229 / 100 % 100 = 2 and day 29;
// 2024 is a leap year, so day 29 passes.
std::optional<std::int64_t> calendarDateKey(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  std::int64_t key = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 4 || i == 7) continue;
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    key = key * 10 + (text[i] - '0');
  }
  const std::int64_t year = key / 10000, month = key / 100 % 100, day = key % 100;
  const bool leapYear = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be in range before it indexes kDaysInMonth.
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  const int lastDay = kDaysInMonth[month - 1] + (month == 2 && leapYear ? 1 : 0);
  if (day > lastDay) return std::nullopt;
  return key;
}

bool isCalendarDate(std::string_view text) { return calendarDateKey(text).has_value(); }

std::string badValue(std::string_view option, std::string_view value, std::string_view what) {
  return std::string(option) + ": " + std::string(value) + " is not " + std::string(what);
}

std::string versionLine(std::string_view program) {
  return std::string(program) + " " + std::string(kProjectVersion);
}

std::optional<int> answerHelpOrVersion(const ProgramText& program, std::string_view argument) {
  std::string answer;
  if (argument == "--help" || argument == "-h") {
    answer = program.help;
  } else if (argument == "--version") {
    answer = versionLine(program.name) + "\n";
  } else {
    return std::nullopt;
  }
  // The result is not read here: a failed write sets the stream's error flag, and the flush brings
  // out failures that buffering would hide until exit.
  std::fwrite(answer.data(), 1, answer.size(), stdout);
  // An answer nobody could read (a full disk) is no success.
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

int usageError(const ProgramText& program, std::string_view problem) {
  const std::string name(program.name);
  // The problem is a view that need not end in a null character, so its length is passed along;
  // the name is copied to gain one.
  std::fprintf(stderr, "%s: %.*s\nTry '%s --help'.\n", name.c_str(), static_cast<int>(problem.size()),
               problem.data(), name.c_str());
  return kUsageErrorStatus;
}

std::optional<std::string> outputFolderProblem(std::string_view folder) {
  if (folder.empty()) return "the output folder's name is empty";
  // The platform decides (it reads UTF-8 names on every system); the
  // library only tells a missing folder from a file in the message.
  if (platform::isDirectoryPath(folder)) return std::nullopt;
  // With an error code, exists does not throw; when it cannot tell, it returns false and the
  // folder is reported as missing.
  std::error_code error;
  if (std::filesystem::exists(std::string(folder), error)) return std::string(folder) + " is not a folder";
  return "no folder " + std::string(folder) + " to write in";
}

}  // namespace torvix
