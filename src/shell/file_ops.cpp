/*
 * Wraps the platform's file operations so that failures are reported in one place. The wrappers
 * pass the resulting ErrorCode and the caller's location to report, which hands a failure to
 * handleError. That call either throws FatalEnd or returns, so a false result means that the step
 * failed but the program goes on.
 */
#include "shell/file_ops.h"

#include "shell/program.h"

namespace torvix {

namespace {
bool report(Program& program, ErrorCode code, ErrorLocation location) {
  if (code == ErrorCode::None) return true;
  handleError(program, code, location);
  return false;
}
}  // namespace

bool openFile(Program& program, platform::File& file, std::string_view name, platform::OpenMode mode,
              ErrorLocation location) {
  return report(program, program.files.open(file, name, mode), location);
}

std::size_t readFile(Program& program, platform::File& file, void* buffer, std::size_t size,
                     ErrorLocation location) {
  std::size_t got = 0;
  // 0 stands both for a read that got nothing and for a failure that lets work go on.
  if (!report(program, file.read(buffer, size, got), location)) return 0;
  return got;
}

bool writeFile(Program& program, platform::File& file, std::string_view bytes, ErrorLocation location) {
  return report(program, file.write(bytes), location);
}

bool seekFile(Program& program, platform::File& file, std::uint64_t position, ErrorLocation location) {
  return report(program, file.seek(position), location);
}

std::uint64_t filePosition(Program& program, platform::File& file, ErrorLocation location) {
  std::uint64_t position = 0;
  report(program, file.tell(position), location);
  return position;
}

std::uint64_t fileLength(Program& program, platform::File& file, ErrorLocation location) {
  std::uint64_t size = 0;
  report(program, file.length(size), location);
  return size;
}

void closeFile(Program& program, platform::File& file, ErrorLocation location) {
  report(program, file.close(), location);
}

bool deleteFile(Program& program, std::string_view name, ErrorLocation location) {
  return report(program, program.files.remove(name), location);
}

bool renameFile(Program& program, std::string_view from, std::string_view to, ErrorLocation location) {
  return report(program, program.files.rename(from, to), location);
}

bool probeFile(Program& program, std::string_view name, ErrorLocation location) {
  // The flag is raised before the open because nothing in this function lowers it: a missing file
  // clears it by way of handleError, so the result of openFile is not needed.
  program.shared.fileFound = true;
  platform::File probe;
  openFile(program, probe, name, platform::OpenMode::Read, location);
  probe.close();
  return program.shared.fileFound;
}

}  // namespace torvix
