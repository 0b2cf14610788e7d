#pragma once
// The operating system's side of files.cpp, one implementation per system
// (posix/native_files.cpp, win/native_files.cpp): files.cpp keeps the
// buffering, the in-memory folder and the rules, these only make the calls.
// Paths are the program's names (UTF-8 on Windows) joined by FileSystem.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error_code.h"
#include "platform/files.h"
#include "platform/unique_fd.h"

namespace torvix::platform::native {

// Opens `path` as OpenMode asks: a folder is BadFileName, and for Read
// anything but a regular file (a FIFO, a device) is NotRegularFile.
ErrorCode openFile(const std::string& path, OpenMode mode, UniqueFd& handle);
// Writes at the handle's own position; `written` may be short.
ErrorCode writeSome(NativeHandle handle, const void* data, std::size_t size, std::size_t& written);
ErrorCode seekTo(NativeHandle handle, std::uint64_t position);
// Reads at `position`; 0 bytes at the end. The handle's own position may
// move (Windows): files.cpp seeks before its first write after any read.
ErrorCode readAt(NativeHandle handle, std::uint64_t position, void* buffer, std::size_t size, std::size_t& got);
ErrorCode fileLength(NativeHandle handle, std::uint64_t& size);
// Asks the system to put the file's data on disk.
ErrorCode syncFile(NativeHandle handle);
ErrorCode closeFile(UniqueFd& handle);

bool isDirectory(const std::string& path);
ErrorCode removeFile(const std::string& path);
// Gives `from` the name `to`, replacing a file of that name in one step.
ErrorCode renameReplacing(const std::string& from, const std::string& to);
// The same file on disk behind both paths; false when either is missing.
bool sameFile(const std::string& first, const std::string& second);
ErrorCode syncFolder(const std::string& folder);
// Appends to `names` the regular files of `folder` for which `wanted` (given
// the name) is true, in the folder's order, until `names` holds `limit`.
ErrorCode listRegularFiles(const std::string& folder, const std::function<bool(std::string_view)>& wanted,
                           std::size_t limit, std::vector<std::string>& names);

// Whether names that differ only in letter case name one file.
bool namesIgnoreCase();
// Whether a program expands the wildcards of its file arguments itself (a
// Windows console hands "*.DAT" over as it stands; a Linux shell expands it).
bool programsExpandWildcards();
// The characters after which a path's next part begins.
std::string_view pathSeparators();
// A path that does not start from the folder (Linux "/x"; Windows "C:\x",
// "\x", "//server/x").
bool isAbsolutePath(std::string_view name);
// The path from the root for one taken from the current folder, or empty.
std::string absolutePath(const std::string& path);
// This process's number, to make names no other process makes.
unsigned long processId();

}  // namespace torvix::platform::native
