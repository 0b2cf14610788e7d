#pragma once
// File operations that report every failure to the error handler. When the
// handler lets work go on, the failed step is abandoned: the result says
// whether the step took place.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/files.h"
#include "core/errors.h"

namespace torvix {

bool openFile(platform::FileSystem& files, ErrorHandlerState& errors, platform::File& file, std::string_view name,
              platform::OpenMode mode, ErrorLocation location);
// Bytes read; fewer than asked at the end of the file.
std::size_t readFile(ErrorHandlerState& errors, platform::File& file, void* buffer, std::size_t size,
                     ErrorLocation location);
// Inline: the CSV writer calls it for every row.
inline bool writeFile(ErrorHandlerState& errors, platform::File& file, std::string_view bytes,
                      ErrorLocation location) {
  return reportFailure(errors, file.write(bytes), location);
}
bool seekFile(ErrorHandlerState& errors, platform::File& file, std::uint64_t position, ErrorLocation location);
std::uint64_t filePosition(ErrorHandlerState& errors, platform::File& file, ErrorLocation location);
std::uint64_t fileLength(ErrorHandlerState& errors, platform::File& file, ErrorLocation location);
void closeFile(ErrorHandlerState& errors, platform::File& file, ErrorLocation location);
bool deleteFile(platform::FileSystem& files, ErrorHandlerState& errors, std::string_view name,
                ErrorLocation location);
// Learns whether a file exists the way the program always has: fileFound is
// set, the file is opened for reading (a missing file clears fileFound
// through the handler) and closed again. Returns fileFound. The one place
// outside the handler that writes fileFound.
bool probeFile(platform::FileSystem& files, ErrorHandlerState& errors, std::string_view name,
               ErrorLocation location);

}  // namespace torvix
