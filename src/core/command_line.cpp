#include "core/command_line.h"

#include <cstdio>
#include <filesystem>

#include "core/version.h"

namespace torvix {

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
  std::fwrite(answer.data(), 1, answer.size(), stdout);
  // An answer nobody could read (a full disk) is no success.
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

int usageError(const ProgramText& program, std::string_view problem) {
  const std::string name(program.name);
  std::fprintf(stderr, "%s: %.*s\nTry '%s --help'.\n", name.c_str(), static_cast<int>(problem.size()),
               problem.data(), name.c_str());
  return kUsageErrorStatus;
}

std::optional<std::string> outputFolderProblem(std::string_view folder) {
  if (folder.empty()) return "the output folder's name is empty";
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(std::string(folder), error);
  if (!std::filesystem::exists(status)) return "no folder " + std::string(folder) + " to write in";
  if (!std::filesystem::is_directory(status)) return std::string(folder) + " is not a folder";
  return std::nullopt;
}

}  // namespace torvix
