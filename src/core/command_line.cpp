#include "core/command_line.h"

#include <cstdio>
#include <filesystem>

#include "core/version.h"
#include "platform/files.h"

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
  // The platform decides (it reads UTF-8 names on every system); the
  // library only tells a missing folder from a file in the message.
  if (platform::isDirectoryPath(folder)) return std::nullopt;
  std::error_code error;
  if (std::filesystem::exists(std::string(folder), error)) return std::string(folder) + " is not a folder";
  return "no folder " + std::string(folder) + " to write in";
}

}  // namespace torvix
