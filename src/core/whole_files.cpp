/*
 * Writes a string out as one report file, or reads one file into a string in 64 KiB blocks; the
 * first error code met becomes a message and a false return.
 */
#include "core/whole_files.h"

#include "platform/files.h"

namespace torvix {

bool writeReportFile(const std::string& folder, const std::string& name, const std::string& text,
                     std::string& error) {
  platform::FileSystem out(folder);
  platform::ReplacingFile file(out);
  ErrorCode code = file.open(name);
  // Each step runs only while the code is still None, so a failed write never reaches commit.
  if (code == ErrorCode::None) code = file.file().write(text);
  if (code == ErrorCode::None) code = file.commit();
  if (code != ErrorCode::None) {
    error = out.pathOf(name) + " cannot be written: " + errorCodeText(code);
    return false;
  }
  return true;
}

bool readWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  platform::FileSystem disk(".");
  platform::File file;
  if (ErrorCode code = disk.open(file, path, platform::OpenMode::Read); code != ErrorCode::None) {
    error = "cannot be opened: " + std::string(errorCodeText(code));
    return false;
  }
  bytes.clear();
  char block[1 << 16];
  for (;;) {
    std::size_t got = 0;
    if (ErrorCode code = file.read(block, sizeof block, got); code != ErrorCode::None) {
      error = "cannot be read: " + std::string(errorCodeText(code));
      return false;
    }
    // A successful read of zero bytes marks the end, so an empty file gives an empty string and
    // true.
    if (got == 0) break;
    bytes.append(block, got);
  }
  ignoreFailure(file.close(), "read only, and read to its end");
  return true;
}

}  // namespace torvix
