/*
 * Writes a byte vector to a path by way of a temporary file in the same folder, which is flushed,
 * closed and then renamed over the target. Until that rename the target keeps its old content. A
 * failure at any of these steps is thrown as std::runtime_error with the system's error text.
 */
#include "sim/file_output.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/win/win32.h"

namespace torvix::sim {
namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, DWORD error) {
  throw std::runtime_error(what + " " + path + ": " + platform::win::errorText(error));
}

// A hidden name of its own beside the target, taken by creating it.
HANDLE createTemporary(const std::filesystem::path& folder, const std::string& name, std::string& temp) {
  for (unsigned attempt = 0;; ++attempt) {
    temp = (folder / ("." + name + "." + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(attempt) +
                      ".tmp")).string();
    const HANDLE handle = ::CreateFileW(platform::win::wideFromUtf8(temp).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    // Only a taken name leads to another try, up to a hundred names (attempts 0 to 99); any other
    // error returns at once.
    if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS || attempt == 99) return handle;
  }
}

}  // namespace

void writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const std::filesystem::path target(path);
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::string temp;
  const HANDLE handle = createTemporary(folder, target.filename().string(), temp);
  if (handle == INVALID_HANDLE_VALUE) fail("cannot create a file in", folder.string(), ::GetLastError());

  std::size_t written = 0;
  DWORD error = 0;
  while (written < bytes.size() && error == 0) {
    DWORD n = 0;
    // WriteFile counts in a DWORD, so each call gets at most 16 MiB: 40 MiB goes as 16, 16 and 8.
    // An empty vector skips the loop and gives an empty file.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 24));
    if (::WriteFile(handle, bytes.data() + written, chunk, &n, nullptr)) written += n;
    else error = ::GetLastError();
  }
  if (error == 0 && !::FlushFileBuffers(handle)) error = ::GetLastError();
  // Closed even after a failed write, because the unshared handle would block the delete below;
  // the first error is kept.
  if (!::CloseHandle(handle) && error == 0) error = ::GetLastError();
  const std::wstring wideTemp = platform::win::wideFromUtf8(temp);
  if (error != 0) {
    ::DeleteFileW(wideTemp.c_str());
    fail("cannot write", temp, error);
  }
  // The finished file shows, and replaces the old one only now.
  ::SetFileAttributesW(wideTemp.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!::MoveFileExW(wideTemp.c_str(), platform::win::wideFromUtf8(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // Saved before DeleteFileW, which can overwrite the last error.
    error = ::GetLastError();
    ::DeleteFileW(wideTemp.c_str());
    fail("cannot create", path, error);
  }
}

}  // namespace torvix::sim
