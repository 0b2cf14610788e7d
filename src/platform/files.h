#pragma once
// Files in one directory (the current one unless a test says otherwise),
// opened by name as DOS did: read, create, or read-write without truncation.
// Writes are buffered; every failure comes back as an ErrorCode. A folder
// may also be held in memory (for fuzzing and fast tests): the same calls
// then read and write byte strings instead of the disk.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error_code.h"
#include "platform/unique_fd.h"

namespace torvix::platform {

enum class OpenMode {
  Read,       // must exist and be a regular file; never waits (a FIFO is refused)
  Create,     // created, or truncated to zero length
  ReadWrite,  // created when missing, never truncated; any position
  CreateNew,  // created, read-write; FileAlreadyExists when the name is taken
              // in any way (a file, a link, a dangling link), never replacing it
};

enum class FileOp { Open, Read, Write, Seek, Close, Delete, Search, Rename };

class FileSystem;

// Asks for a folder held in memory instead of one on disk.
struct InMemoryFolder {};

class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool isOpen() const { return fd_.valid() || memory_ != nullptr; }
  const std::string& name() const { return name_; }

  // Opens a read-only file over bytes held in memory, belonging to no
  // folder (a data file handed over as bytes).
  void openBytes(std::string bytes, std::string name);

  // Reads up to `size` bytes; a short count at the end of the file is no error.
  ErrorCode read(void* buffer, std::size_t size, std::size_t& bytesRead);
  // Bytes written go to a buffer; one this full goes to the file.
  static constexpr std::size_t kWriteBufferSize = 256 * 1024;
  // Inline for bytes that fit the buffer as it stands (a CSV row): they are
  // only copied. The rest, and in-memory files, take writeSlowly.
  ErrorCode write(const void* data, std::size_t size) {
    if (fd_.valid() && writeUsed_ != 0 && readBuffer_.empty() && writeUsed_ + size < kWriteBufferSize &&
        writeUsed_ + size <= writeRoomSize_) {
      std::memcpy(writeRoom_.get() + writeUsed_, data, size);
      writeUsed_ += size;
      position_ += size;
      return ErrorCode::None;
    }
    return writeSlowly(data, size);
  }
  ErrorCode write(std::string_view text) { return write(text.data(), text.size()); }
  ErrorCode seek(std::uint64_t position);
  ErrorCode tell(std::uint64_t& position);
  ErrorCode length(std::uint64_t& size);
  ErrorCode flush();
  ErrorCode sync();  // flush and ask the kernel to put the data on disk
  // Closing a file that is not open is harmless.
  ErrorCode close();
  // Closes the file without writing what is still buffered (a file that is
  // removed next).
  void discard();
  // Trades places with another File of the same folder (or one not open):
  // each object then stands for the other's file, its buffer and position.
  void swap(File& other);

 private:
  friend class FileSystem;
  int injected(FileOp op);
  ErrorCode flushWrites();
  ErrorCode writeSlowly(const void* data, std::size_t size);
  void growWriteRoom(std::size_t needed);
  ErrorCode readMemory(void* buffer, std::size_t size, std::size_t& bytesRead);

  FileSystem* owner_ = nullptr;
  UniqueFd fd_;
  std::shared_ptr<std::string> memory_;  // the contents of an in-memory file
  bool readOnly_ = false;
  std::string name_;
  std::uint64_t position_ = 0;  // logical position, buffered bytes included
  // Allocated at the first write and kept; the first writeUsed_ bytes are
  // waiting to be written.
  std::unique_ptr<unsigned char[]> writeRoom_;
  std::size_t writeRoomSize_ = 0;
  std::size_t writeUsed_ = 0;
  std::vector<unsigned char> readBuffer_;
  std::size_t readOffset_ = 0;
};

class FileSystem {
 public:
  explicit FileSystem(std::string directory = ".") : directory_(std::move(directory)) {}
  // A folder held in memory, empty at first.
  explicit FileSystem(InMemoryFolder) : inMemory_(true) {}
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  ~FileSystem();

  const std::string& directory() const { return directory_; }
  void setDirectory(std::string directory) { directory_ = std::move(directory); }
  std::string pathOf(std::string_view name) const;

  ErrorCode open(File& file, std::string_view name, OpenMode mode);
  ErrorCode remove(std::string_view name);
  // Gives a file another name, replacing a file of that name in one step.
  ErrorCode rename(std::string_view from, std::string_view to);
  // Whether two names lead to the same file (the same device and inode,
  // whatever the paths); false when either does not exist.
  bool sameFile(std::string_view first, std::string_view second) const;
  // Asks the kernel to put the folder's entries (a new name) on disk.
  ErrorCode syncFolder();
  // True when a directory (not a file) has the name.
  bool isDirectory(std::string_view name) const;
  // Regular, non-hidden files whose names match the DOS wildcard pattern
  // without regard to letter case, in directory order, at most `limit`. A
  // failure to read the folder is returned, with the names found so far.
  ErrorCode findFiles(std::string_view pattern, std::size_t limit, std::vector<std::string>& names);
  // Flushes and closes every open file (the fatal end relies on it).
  void closeAll();
  // Files of this folder open right now.
  std::size_t openFileCount() const { return openFiles_.size(); }

  bool isInMemory() const { return inMemory_; }
  // The files of an in-memory folder by name (empty for a folder on disk).
  const std::map<std::string, std::shared_ptr<std::string>>& memoryFiles() const { return memoryFiles_; }
  // Puts a file into an in-memory folder, replacing one of that name.
  void putMemoryFile(const std::string& name, std::string bytes);

  // Test seam: when set, called before each operation; a non-zero errno
  // result makes the operation fail with it. Files of the folder written on
  // other threads call it one at a time.
  std::function<int(FileOp, const std::string& name)> faultHook;

 private:
  friend class File;
  ErrorCode openInMemory(File& file, const std::string& name, OpenMode mode);
  std::string folderPath() const { return directory_.empty() ? "." : directory_; }
  int injected(FileOp op, const std::string& name);

  std::mutex hookMutex_;

  std::string directory_;
  std::set<File*> openFiles_;
  bool inMemory_ = false;
  std::map<std::string, std::shared_ptr<std::string>> memoryFiles_;
};

// A file that replaces another only once it is complete: written beside it
// under a hidden temporary name, then flushed, synced, renamed into place
// and the folder synced. Until commit() the old file is untouched; a
// replacement that is not committed (a failed write, a fatal end) is
// removed, so no partial file is left behind.
class ReplacingFile {
 public:
  explicit ReplacingFile(FileSystem& files) : files_(files) {}
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile() { abandon(); }

  // Creates the temporary file for `name`.
  ErrorCode open(std::string_view name);
  File& file() { return file_; }
  ErrorCode commit();
  void abandon();

 private:
  FileSystem& files_;
  File file_;
  std::string name_;
  std::string tempName_;
};

// DOS-style wildcard match ('*' and '?'), case-insensitive.
bool matchesPattern(std::string_view pattern, std::string_view name);

// The file's own name at the end of a path: what follows the last '/' (on
// Windows also the last '\\' or a drive's ':').
std::string_view fileNameOfPath(std::string_view path);
// A path that does not start from the current folder ("/x"; on Windows also
// "C:\\x", "\\x" and "C:x").
bool isAbsolutePath(std::string_view path);
// The path from the root for a path taken from the current folder; empty
// when the system cannot tell.
std::string absolutePath(std::string_view path);
// What two names of one file in a folder share: the name itself on Linux;
// on Windows, whose names ignore letter case, its letters in upper case.
std::string fileNameKey(std::string_view name);
// True when the path names a folder.
bool isDirectoryPath(std::string_view path);

// The file arguments of a command line as a shell would expand them: on
// Windows, whose console hands "*.DAT" over as it stands, each argument
// with '*' or '?' in its last part becomes the regular files it matches
// (letter case ignored), sorted by name, with its folder as given; one that
// matches nothing stays as it is (and fails as a missing file). On Linux
// the shell has expanded them: they stay as they are.
std::vector<std::string> expandFileArguments(const std::vector<std::string>& arguments);

}  // namespace torvix::platform
