/*
 * Carries out file operations as direct POSIX calls and turns a failed call's errno into the
 * program's ErrorCode. Nothing is buffered or remembered here: between calls the state is the
 * descriptor held by the caller, with its kernel offset. openFile supplies that descriptor; seekTo
 * and writeSome share its offset, while readAt takes a position of its own. The path functions
 * work without an open file and, apart from removal and renaming, follow symbolic links.
 */
#include "platform/native_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

namespace torvix::platform::native {

ErrorCode openFile(const std::string& path, OpenMode mode, UniqueFd& handle) {
  int flags = O_CLOEXEC;
  switch (mode) {
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    case OpenMode::Read: flags |= O_RDONLY | O_NONBLOCK; break;
    case OpenMode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case OpenMode::ReadWrite: flags |= O_RDWR | O_CREAT; break;
    // O_EXCL also refuses a symbolic link, dangling or not.
    case OpenMode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
  }
  // The process's umask takes permission bits away from 0666.
  UniqueFd fd(::open(path.c_str(), flags, 0666));
  if (!fd.valid()) return errorCodeFromErrno(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errorCodeFromErrno(errno);
  // Reached by Read, since the kernel itself refuses to open a folder for writing. It must precede
  // the regular-file test, which would report NotRegularFile instead.
  if (S_ISDIR(st.st_mode)) return ErrorCode::BadFileName;
  // A device or FIFO read as a data file would never end, or never start.
  if (mode == OpenMode::Read && !S_ISREG(st.st_mode)) return ErrorCode::NotRegularFile;
  // Handed over only after every check, so a failed open leaves the caller's handle as it was.
  handle = std::move(fd);
  return ErrorCode::None;
}

// One successful call may take only part of the data: with 100 bytes asked and 60 accepted,
// `written` is 60 and the caller must send the other 40. EINTR means nothing was written yet, so
// repeating the same call duplicates no bytes.
ErrorCode writeSome(NativeHandle handle, const void* data, std::size_t size, std::size_t& written) {
  written = 0;
  for (;;) {
    const ssize_t n = ::write(handle, data, size);
    if (n >= 0) {
      written = static_cast<std::size_t>(n);
      return ErrorCode::None;
    }
    if (errno != EINTR) return errorCodeFromErrno(errno);
  }
}

ErrorCode seekTo(NativeHandle handle, std::uint64_t position) {
  if (::lseek(handle, static_cast<off_t>(position), SEEK_SET) < 0) return errorCodeFromErrno(errno);
  return ErrorCode::None;
}

// pread leaves the descriptor's offset alone, so a read here does not move the place where
// writeSome goes on.
ErrorCode readAt(NativeHandle handle, std::uint64_t position, void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  for (;;) {
    const ssize_t n = ::pread(handle, buffer, size, static_cast<off_t>(position));
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return ErrorCode::None;
    }
    if (errno != EINTR) return errorCodeFromErrno(errno);
  }
}

ErrorCode fileLength(NativeHandle handle, std::uint64_t& size) {
  struct stat st {};
  if (::fstat(handle, &st) < 0) return errorCodeFromErrno(errno);
  size = static_cast<std::uint64_t>(st.st_size);
  return ErrorCode::None;
}

ErrorCode syncFile(NativeHandle handle) {
  // EINVAL and EROFS mean that the descriptor cannot be synced at all, which counts as success.
  if (::fsync(handle) < 0 && errno != EINVAL && errno != EROFS) return errorCodeFromErrno(errno);
  return ErrorCode::None;
}

ErrorCode closeFile(UniqueFd& handle) {
  if (handle.reset() < 0) return errorCodeFromErrno(errno);
  return ErrorCode::None;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

ErrorCode removeFile(const std::string& path) {
  if (::unlink(path.c_str()) < 0) return errorCodeFromErrno(errno);
  return ErrorCode::None;
}

ErrorCode renameReplacing(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) < 0) return errorCodeFromErrno(errno);
  return ErrorCode::None;
}

bool sameFile(const std::string& first, const std::string& second) {
  struct stat a {};
  struct stat b {};
  if (::stat(first.c_str(), &a) != 0 || ::stat(second.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

ErrorCode syncFolder(const std::string& folder) {
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return errorCodeFromErrno(errno);
  if (::fsync(dir.get()) < 0 && errno != EINVAL && errno != EROFS) return errorCodeFromErrno(errno);
  return ErrorCode::None;
}

ErrorCode listRegularFiles(const std::string& folder, const std::function<bool(std::string_view)>& wanted,
                           std::size_t limit, std::vector<std::string>& names) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return errorCodeFromErrno(errno);
  // "data" gives "data/", "/" stays "/", and "." gives no prefix. back() needs a non-empty string:
  // opendir has already failed for an empty one.
  const std::string prefix = folder == "." ? "" : folder.back() == '/' ? folder : folder + "/";
  while (names.size() < limit) {
    // readdir returns null both at the end and on failure, and only errno tells them apart. A stat
    // that failed on an earlier entry may have left it set.
    errno = 0;
    dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) return errorCodeFromErrno(errno);
      break;
    }
    const std::string_view name = entry->d_name;
    if (!wanted(name)) continue;
    struct stat st {};
    // A link to a regular file is listed; a dangling link or an entry deleted meanwhile is skipped
    // without ending the search.
    if (::stat((prefix + entry->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.emplace_back(name);
  }
  return ErrorCode::None;
}

bool namesIgnoreCase() { return false; }

bool programsExpandWildcards() { return false; }

std::string_view pathSeparators() { return "/"; }

bool isAbsolutePath(std::string_view name) { return !name.empty() && name.front() == '/'; }

std::string absolutePath(const std::string& path) {
  std::error_code failed;
  const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
  return failed ? std::string() : absolute.string();
}

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

}  // namespace torvix::platform::native
