// Files on Windows through the W functions, so that any name Windows allows
// can be opened. Every file is opened in binary: no CR LF is added on
// writing and no 0x1A ends a read (the C runtime's text mode would do both).
#include "platform/native_files.h"

#include <windows.h>

#include <algorithm>

#include "platform/win/win32.h"

namespace torvix::platform::native {

namespace {

// Others may read, write, rename and delete a file while it is open here,
// as they may on Linux.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A replace fails while any program (a virus scanner, an indexer, a
// reader) has the target open: tried again for up to this long.
constexpr int kReplaceTries = 100;
constexpr DWORD kReplacePauseMillis = 30;

DWORD attributesOf(const std::string& path) { return ::GetFileAttributesW(win::wideFromUtf8(path).c_str()); }

bool isFolderAttributes(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A handle for reading a file's identity (directories too), or none.
UniqueFd openForAttributes(const std::string& path) {
  return win::adoptHandle(::CreateFileW(win::wideFromUtf8(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// A link's target a regular file (a dangling link is not listed, as on Linux).
bool linksToFile(const std::string& path) {
  UniqueFd handle = openForAttributes(path);
  BY_HANDLE_FILE_INFORMATION info{};
  return handle.valid() && ::GetFileInformationByHandle(handle.get(), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

DWORD dispositionOf(OpenMode mode) {
  switch (mode) {
    case OpenMode::Read: return OPEN_EXISTING;
    // Opened and then cut to nothing: CREATE_ALWAYS would also reset the
    // file's attributes, and refuses a hidden file.
    case OpenMode::Create: return OPEN_ALWAYS;
    case OpenMode::ReadWrite: return OPEN_ALWAYS;
    // Refuses a name taken in any way (any letter case, a dangling link).
    case OpenMode::CreateNew: return CREATE_NEW;
  }
  return OPEN_EXISTING;
}

}  // namespace

ErrorCode openFile(const std::string& path, OpenMode mode, UniqueFd& handle) {
  const DWORD access = mode == OpenMode::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  UniqueFd opened = win::adoptHandle(::CreateFileW(win::wideFromUtf8(path).c_str(), access, kShareAll, nullptr,
                                                   dispositionOf(mode), FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!opened.valid()) {
    const DWORD error = ::GetLastError();
    // A folder cannot be opened as a file at all: say so as Linux does.
    if (error == ERROR_ACCESS_DENIED && isFolderAttributes(attributesOf(path))) {
      return mode == OpenMode::CreateNew ? ErrorCode::FileAlreadyExists : ErrorCode::BadFileName;
    }
    return win::errorCodeFromWin32(error);
  }
  // A device (CON, NUL, COM1) read as a data file would never end, or never start.
  if (mode == OpenMode::Read && ::GetFileType(opened.get()) != FILE_TYPE_DISK) return ErrorCode::NotRegularFile;
  // Only a file on disk has a length to cut (NUL has none).
  if (mode == OpenMode::Create && ::GetFileType(opened.get()) == FILE_TYPE_DISK && !::SetEndOfFile(opened.get())) {
    return win::lastErrorCode();
  }
  handle = std::move(opened);
  return ErrorCode::None;
}

ErrorCode writeSome(NativeHandle handle, const void* data, std::size_t size, std::size_t& written) {
  constexpr std::size_t kLargestWrite = 1u << 30;  // WriteFile counts in a DWORD
  DWORD done = 0;
  const BOOL ok = ::WriteFile(handle, data, static_cast<DWORD>(std::min(size, kLargestWrite)), &done, nullptr);
  written = done;
  return ok ? ErrorCode::None : win::lastErrorCode();
}

ErrorCode seekTo(NativeHandle handle, std::uint64_t position) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(position);
  return ::SetFilePointerEx(handle, to, nullptr, FILE_BEGIN) ? ErrorCode::None : win::lastErrorCode();
}

// Unlike pread this moves the handle's position; files.cpp seeks before
// the first write after any read, so nothing depends on it.
ErrorCode readAt(NativeHandle handle, std::uint64_t position, void* buffer, std::size_t size, std::size_t& got) {
  constexpr std::size_t kLargestRead = 1u << 30;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(position);
  at.OffsetHigh = static_cast<DWORD>(position >> 32);
  DWORD done = 0;
  got = 0;
  if (!::ReadFile(handle, buffer, static_cast<DWORD>(std::min(size, kLargestRead)), &done, &at)) {
    // Reading at or past the end is no error, only nothing read.
    if (::GetLastError() == ERROR_HANDLE_EOF) return ErrorCode::None;
    return win::lastErrorCode();
  }
  got = done;
  return ErrorCode::None;
}

ErrorCode fileLength(NativeHandle handle, std::uint64_t& size) {
  LARGE_INTEGER length{};
  if (!::GetFileSizeEx(handle, &length)) return win::lastErrorCode();
  size = static_cast<std::uint64_t>(length.QuadPart);
  return ErrorCode::None;
}

ErrorCode syncFile(NativeHandle handle) {
  if (::FlushFileBuffers(handle)) return ErrorCode::None;
  // A device that keeps nothing to flush, as EINVAL is on Linux.
  const DWORD error = ::GetLastError();
  if (error == ERROR_INVALID_FUNCTION || error == ERROR_INVALID_HANDLE) return ErrorCode::None;
  return win::errorCodeFromWin32(error);
}

ErrorCode closeFile(UniqueFd& handle) { return handle.reset() < 0 ? win::lastErrorCode() : ErrorCode::None; }

bool isDirectory(const std::string& path) { return isFolderAttributes(attributesOf(path)); }

ErrorCode removeFile(const std::string& path) {
  return ::DeleteFileW(win::wideFromUtf8(path).c_str()) ? ErrorCode::None : win::lastErrorCode();
}

ErrorCode renameReplacing(const std::string& from, const std::string& to) {
  const std::wstring source = win::wideFromUtf8(from);
  const std::wstring target = win::wideFromUtf8(to);
  // Atomic for a reader of the target, and on disk when it returns (so the
  // folder needs no sync of its own). ReplaceFileW is neither.
  for (int attempt = 1;; ++attempt) {
    if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return ErrorCode::None;
    }
    const DWORD error = ::GetLastError();
    const bool targetHeld = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
    if (!targetHeld || attempt == kReplaceTries || isFolderAttributes(attributesOf(to))) {
      return win::errorCodeFromWin32(error);
    }
    ::Sleep(kReplacePauseMillis);
  }
}

bool sameFile(const std::string& first, const std::string& second) {
  // No inode numbers here: the volume and the file index name a file.
  UniqueFd a = openForAttributes(first);
  UniqueFd b = openForAttributes(second);
  BY_HANDLE_FILE_INFORMATION infoA{};
  BY_HANDLE_FILE_INFORMATION infoB{};
  if (!a.valid() || !b.valid() || !::GetFileInformationByHandle(a.get(), &infoA) ||
      !::GetFileInformationByHandle(b.get(), &infoB)) {
    return false;
  }
  return infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber && infoA.nFileIndexHigh == infoB.nFileIndexHigh &&
         infoA.nFileIndexLow == infoB.nFileIndexLow;
}

// A folder cannot be flushed without administrator rights; the names it
// needs on disk are put there by MOVEFILE_WRITE_THROUGH and the journal.
ErrorCode syncFolder(const std::string& folder) {
  return isDirectory(folder) ? ErrorCode::None : ErrorCode::FileNotFound;
}

ErrorCode listRegularFiles(const std::string& folder, const std::function<bool(std::string_view)>& wanted,
                           std::size_t limit, std::vector<std::string>& names) {
  const std::string prefix = folder == "." ? "" : folder.back() == '/' || folder.back() == '\\' ? folder : folder + "/";
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileExW(win::wideFromUtf8(prefix + "*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? ErrorCode::None : win::errorCodeFromWin32(error);
  }
  ErrorCode result = ErrorCode::None;
  while (names.size() < limit) {
    const std::string name = win::utf8FromWide(found.cFileName);
    // Hidden means the attribute here, as well as a leading dot.
    const DWORD skipped = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN;
    if ((found.dwFileAttributes & skipped) == 0 && wanted(name) &&
        ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 || linksToFile(prefix + name))) {
      names.push_back(name);
    }
    if (!::FindNextFileW(search, &found)) {
      if (const DWORD error = ::GetLastError(); error != ERROR_NO_MORE_FILES) result = win::errorCodeFromWin32(error);
      break;
    }
  }
  ::FindClose(search);
  return result;
}

bool namesIgnoreCase() { return true; }

bool programsExpandWildcards() { return true; }

// Both slashes part a path, and "C:name" is a name on drive C.
std::string_view pathSeparators() { return "/\\:"; }

bool isAbsolutePath(std::string_view name) {
  if (name.empty()) return false;
  if (name.front() == '/' || name.front() == '\\') return true;
  return name.size() >= 2 && name[1] == ':';  // a drive: "C:\x", and "C:x" is not of this folder either
}

// GetFullPathNameW rather than std::filesystem, whose narrow strings are
// not the program's UTF-8.
std::string absolutePath(const std::string& path) {
  const std::wstring wide = win::wideFromUtf8(path);
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    if (length < full.size()) {
      full.resize(length);
      return win::utf8FromWide(full);
    }
    full.resize(length);  // the room it asks for, the final null included
  }
}

unsigned long processId() { return ::GetCurrentProcessId(); }

}  // namespace torvix::platform::native
