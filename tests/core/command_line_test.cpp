// The command-line parser every program reads its arguments with: values
// after "=" or as the next argument, the words of each usage error, "--",
// commands with options of their own, and the calendar check of dates.
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace torvix {
namespace {

// The second field lets a command take operands: "add" accepts "f1 - f2", while "list file" ends
// in "list takes no argument file". The order here is also the order of the names in "no command
// given (add, list or export)".
constexpr Command kCommands[] = {{"add", true}, {"list", false}, {"export", false}};
// The fields run: long name, short name, name of the value, help text, commands that take the
// option, check of the value. An empty value name makes a switch, so "--json=yes" is refused. An
// empty command list, as for --db, lets the option stand before or after the command; --json names
// its commands, so it must come after one of them.
constexpr Option kOptions[] = {
    {"--db", "", "FILE", "the logbook"},
    {"--output-dir", "-o", "DIR", "the folder", "export"},
    {"--from", "", "DATE", "the first day", "export", &kDateValue},
    {"--json", "", "", "also JSON", "list export"},
    {"", "-n", "N", "a short name alone", "add"},
    kHelpOption,
    kVersionOption,
};
constexpr CommandLineRules kWithCommands{kOptions, kCommands};
// No commands here: operands are allowed for the program itself, which the third field switches
// on.
constexpr CommandLineRules kWithFiles{kOptions, {}, true};

CommandLine parse(const CommandLineRules& rules, std::vector<std::string_view> arguments) {
  return parseCommandLine(rules, arguments);
}

// "name=value name=value" of the options given, "" for a switch's value.
std::string optionsOf(const CommandLine& line) {
  std::string text;
  for (const GivenOption& option : line.options) {
    if (!text.empty()) text += " ";
    text += std::string(option.name) + "=" + option.value;
  }
  return text;
}

// Joined with single spaces, so an operand holding a space would look like two; no case below uses
// one.
std::string operandsOf(const CommandLine& line) {
  std::string text;
  for (const std::string& operand : line.operands) text += (text.empty() ? "" : " ") + operand;
  return text;
}

TEST(CommandLine, ReadsOptionsOperandsAndCommands) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string command, options, operands;
  };
  // The value starts after the first "=", so "--db=a=b" gives "a=b", and "--db=" gives an empty
  // value instead of taking the next argument. A lone "-" is an operand. "--" ends the options but
  // not the search for a command: in "-- add f" the word after it is still the command, and in
  // "add -- --db -o" both names become operands.
  const Case cases[] = {
      {{"--db=a.sqlite", "list"}, "list", "--db=a.sqlite", ""},
      {{"--db", "a.sqlite", "list"}, "list", "--db=a.sqlite", ""},
      {{"list", "--db", "-x"}, "list", "--db=-x", ""},  // a value may start with "-"
      {{"--db=", "list"}, "list", "--db=", ""},
      {{"--db=a=b", "list"}, "list", "--db=a=b", ""},
      {{"export", "-o", "out", "--output-dir=out2", "--json"}, "export", "--output-dir=out --output-dir=out2 --json=", ""},
      {{"add", "-n", "3", "f1", "-", "f2"}, "add", "-n=3", "f1 - f2"},
      {{"add", "--", "--db", "-o"}, "add", "", "--db -o"},
      {{"--", "add", "f"}, "add", "", "f"},
      {{"export", "--from", "2024-02-29"}, "export", "--from=2024-02-29", ""},
  };
  for (const Case& c : cases) {
    const CommandLine line = parse(kWithCommands, c.arguments);
    // The first argument labels a failure; front() on an empty vector is undefined, hence the test
    // for empty.
    const std::string shown = c.arguments.empty() ? "" : std::string(c.arguments.front());
    EXPECT_EQ(line.problem, "") << shown;
    EXPECT_EQ(line.command, c.command) << shown;
    EXPECT_EQ(optionsOf(line), c.options) << shown;
    EXPECT_EQ(operandsOf(line), c.operands) << shown;
  }
}

TEST(CommandLine, TellsEachUsageErrorInItsWords) {
  struct Case {
    // A pointer, so that each case can pick one of the two rule sets above.
    const CommandLineRules* rules;
    std::vector<std::string_view> arguments;
    std::string problem;
  };
  // The order of checks shows in the pairs. "-x" is known to no command and is "unknown", whereas
  // "-o" after "list" is known but belongs to "export". "--db a" uses up "a" as the value, which
  // leaves no command. The bad day is caught both as "--from DATE" and as "--from=DATE".
  const Case cases[] = {
      {&kWithCommands, {"list", "--db"}, "--db needs a value"},
      {&kWithCommands, {"export", "-o"}, "--output-dir needs a value"},  // the long name, as typed or not
      {&kWithCommands, {"add", "-n"}, "-n needs a value"},               // a short name alone
      {&kWithCommands, {"list", "--json=yes"}, "--json takes no value"},
      {&kWithCommands, {"list", "--frobnicate=3"}, "unknown option --frobnicate"},
      {&kWithCommands, {"list", "-x"}, "unknown option -x"},
      {&kWithCommands, {"list", "-o", "out"}, "list takes no --output-dir"},
      {&kWithCommands, {"--json", "list"}, "--json comes after the command"},
      {&kWithCommands, {"remove"}, "unknown command remove"},
      {&kWithCommands, {"--db", "a"}, "no command given (add, list or export)"},
      {&kWithCommands, {}, "no command given (add, list or export)"},
      {&kWithCommands, {"list", "file"}, "list takes no argument file"},
      {&kWithCommands, {"export", "--from", "2024-02-31"}, "--from: 2024-02-31 is not a date (YYYY-MM-DD)"},
      {&kWithCommands, {"export", "--from=2023-02-29"}, "--from: 2023-02-29 is not a date (YYYY-MM-DD)"},
      {&kWithFiles, {"--frobnicate", "--help"}, "unknown option --frobnicate"},  // the first wrong one ends it
  };
  for (const Case& c : cases) {
    const CommandLine line = parse(*c.rules, c.arguments);
    EXPECT_EQ(line.problem, c.problem) << (c.arguments.empty() ? "" : c.arguments.back());
    // A problem and an answer exclude each other: in "--frobnicate --help" the error comes first,
    // so the help request after it must not be answered.
    EXPECT_EQ(line.answer, "");
  }
}

TEST(CommandLine, AnswersHelpAndVersionWhereTheyStand) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string answer;
  };
  // Reading stops at the first request, so "--bad" after "-h" raises no problem and "--version"
  // after "--help" does not replace the answer. The short form is answered under its long name,
  // and "--help" alone is not faulted for lacking a command.
  const Case cases[] = {
      {{"--help"}, "--help"},
      {{"-h", "--bad"}, "--help"},
      {{"export", "--version"}, "--version"},
      {{"add", "f", "--help", "--version"}, "--help"},
  };
  for (const Case& c : cases) {
    const CommandLine line = parse(kWithCommands, c.arguments);
    EXPECT_EQ(line.answer, c.answer) << c.arguments.back();
    EXPECT_EQ(line.problem, "") << c.arguments.back();
  }
  // After "--" the same word is an operand of "add" and asks for nothing.
  EXPECT_EQ(parse(kWithCommands, {"add", "--", "--help"}).answer, "");
  EXPECT_EQ(parse(kWithCommands, {"--version=2"}).problem, "--version takes no value");
}

TEST(CommandLine, GivesTheLastValueOfAnOption) {
  // The operand "f" stands between two uses of one option, in both spellings; the later "b" must
  // win over "a".
  const CommandLine line = parse(kWithFiles, {"--db", "a", "f", "--db=b"});
  EXPECT_EQ(line.value("--db"), "b");
  EXPECT_TRUE(line.has("--db"));
  EXPECT_FALSE(line.has("--json"));
  // An option that was not given yields no value at all, which keeps it apart from one given with
  // an empty value.
  EXPECT_EQ(line.value("--json"), std::nullopt);
  EXPECT_EQ(operandsOf(line), "f");
}

TEST(CommandLine, ChecksDatesOnTheCalendar) {
  // The key is the date's digits read as one number, year * 10000 + month * 100 + day: 2024-02-29
  // becomes 20240229, so keys compare in date order.
  struct Case {
    std::string_view text;
    std::optional<std::int64_t> key;
  };
  // The shape is checked as well as the calendar: "2024-1-01" lacks a month digit, and slashes or
  // a letter in the day give no key.
  const Case cases[] = {
      {"2024-02-29", 20240229},  // a leap year
      {"2000-02-29", 20000229},  // divisible by 400
      {"2023-02-29", std::nullopt},
      {"1900-02-29", std::nullopt},  // divisible by 100
      {"2024-02-31", std::nullopt},
      {"2024-04-31", std::nullopt},
      {"2024-12-31", 20241231},
      {"2024-01-01", 20240101},
      {"2024-13-01", std::nullopt},
      {"2024-00-10", std::nullopt},
      {"2024-01-00", std::nullopt},
      {"2024-1-01", std::nullopt},
      {"2024/01/01", std::nullopt},
      {"2024-01-0x", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(calendarDateKey(c.text), c.key) << c.text;
}

TEST(CommandLine, ListsTheOptionsInAColumn) {
  constexpr Option kListed[] = {
      {"--output-dir", "-o", "DIR", "the folder"},
      {"--limits", "", "FILE", "first line\nsecond line"},
      optionHeading("Faults:"),
      {"", "-n", "N", "a short name alone"},
      {"--a-very-long-option-name", "", "VALUE", "below its names"},
  };
  // The texts start after 24 characters. "  -o, --output-dir DIR" takes 22 and two spaces follow
  // it; an option without a short name is indented by six so that long names line up. The last
  // name with its value takes 37, past the column, so its text moves to the next line. A heading
  // stands unindented, and the second line of a text is padded to the same column.
  EXPECT_EQ(optionList(kListed),
            "  -o, --output-dir DIR  the folder\n"
            "      --limits FILE     first line\n"
            "                        second line\n"
            "Faults:\n"
            "  -n N                  a short name alone\n"
            "      --a-very-long-option-name VALUE\n"
            "                        below its names\n");
}

}  // namespace
}  // namespace torvix
