/*
 * Passes the outcome of each file operation to reportFailure, which turns an ErrorCode into a
 * handler call and a success flag. A fatal code leaves these functions as a thrown FatalEnd, so
 * callers see a return value only after success or a code that lets work go on.
 */
#include "core/file_ops.h"

#include "core/core_state.h"

namespace torvix {

bool openFile(CoreState& core, platform::File& file, std::string_view name, platform::OpenMode mode,
              ErrorLocation location) {
  return reportFailure(core, core.files.open(file, name, mode), location);
}

std::size_t readFile(CoreState& core, platform::File& file, void* buffer, std::size_t size,
                     ErrorLocation location) {
  std::size_t got = 0;
  // Bytes counted by a failed read are dropped, so a failure let pass returns 0, just as the end
  // of the file does.
  if (!reportFailure(core, file.read(buffer, size, got), location)) return 0;
  return got;
}

bool seekFile(CoreState& core, platform::File& file, std::uint64_t position, ErrorLocation location) {
  return reportFailure(core, file.seek(position), location);
}

std::uint64_t filePosition(CoreState& core, platform::File& file, ErrorLocation location) {
  std::uint64_t position = 0;
  reportFailure(core, file.tell(position), location);
  return position;
}

std::uint64_t fileLength(CoreState& core, platform::File& file, ErrorLocation location) {
  std::uint64_t size = 0;
  reportFailure(core, file.length(size), location);
  return size;
}

void closeFile(CoreState& core, platform::File& file, ErrorLocation location) {
  reportFailure(core, file.close(), location);
}

bool deleteFile(CoreState& core, std::string_view name, ErrorLocation location) {
  return reportFailure(core, core.files.remove(name), location);
}

bool renameFile(CoreState& core, std::string_view from, std::string_view to, ErrorLocation location) {
  return reportFailure(core, core.files.rename(from, to), location);
}

bool probeFile(CoreState& core, std::string_view name, ErrorLocation location) {
  // Set before the open because the handler only ever clears it, and only for FileNotFound. After
  // another code that lets work go on, such as DeviceIoError, the name still counts as existing.
  core.shared.fileFound = true;
  platform::File probe;
  openFile(core, probe, name, platform::OpenMode::Read, location);
  ignoreFailure(probe.close(), "opened only to learn whether the file is there");
  return core.shared.fileFound;
}

}  // namespace torvix
