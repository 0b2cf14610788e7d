/*
 * Passes the ErrorCode of platform file calls, with the caller's location, to reportFailure. A
 * code that ends the program leaves these functions as FatalEnd, so a failure result is seen only
 * for codes that let work go on.
 */
#include "core/file_ops.h"

namespace torvix {

bool openFile(platform::FileSystem& files, ErrorHandlerState& errors, platform::File& file, std::string_view name,
              platform::OpenMode mode, ErrorLocation location) {
  return reportFailure(errors, files.open(file, name, mode), location);
}

std::size_t readFile(ErrorHandlerState& errors, platform::File& file, void* buffer, std::size_t size,
                     ErrorLocation location) {
  std::size_t got = 0;
  // A partial count is dropped on failure, so the caller cannot tell a failed read from the end of
  // the file by the 0 alone.
  if (!reportFailure(errors, file.read(buffer, size, got), location)) return 0;
  return got;
}

bool seekFile(ErrorHandlerState& errors, platform::File& file, std::uint64_t position, ErrorLocation location) {
  return reportFailure(errors, file.seek(position), location);
}

std::uint64_t filePosition(ErrorHandlerState& errors, platform::File& file, ErrorLocation location) {
  std::uint64_t position = 0;
  reportFailure(errors, file.tell(position), location);
  return position;
}

std::uint64_t fileLength(ErrorHandlerState& errors, platform::File& file, ErrorLocation location) {
  std::uint64_t size = 0;
  reportFailure(errors, file.length(size), location);
  return size;
}

void closeFile(ErrorHandlerState& errors, platform::File& file, ErrorLocation location) {
  reportFailure(errors, file.close(), location);
}

bool deleteFile(platform::FileSystem& files, ErrorHandlerState& errors, std::string_view name,
                ErrorLocation location) {
  return reportFailure(errors, files.remove(name), location);
}

bool probeFile(platform::FileSystem& files, ErrorHandlerState& errors, std::string_view name,
               ErrorLocation location) {
  // Must come before the open, because the handler only ever clears the flag.
  errors.fileFound = true;
  platform::File probe;
  // The result is ignored on purpose: it is false for any failure, while fileFound is cleared only
  // for a missing file.
  openFile(files, errors, probe, name, platform::OpenMode::Read, location);
  ignoreFailure(probe.close(), "opened only to learn whether the file is there");
  return errors.fileFound;
}

}  // namespace torvix
