#pragma once
// What every program's command line has in common: --help and --version
// answered on standard output with status 0, a usage error told on standard
// error with the way to the help and status 2, and the one meaning of
// `-o DIR` (a folder that exists).
#include <optional>
#include <string>
#include <string_view>

namespace torvix {

inline constexpr int kUsageErrorStatus = 2;

struct ProgramText {
  std::string_view name;  // "torvix-decode"
  std::string_view help;  // the --help text, ending in a newline
};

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
