/*
 * Buffers file reads and writes over the native calls, can keep a folder's files in memory
 * instead, and replaces a file by way of a temporary one beside it. A File has one logical
 * position, which already counts bytes waiting in the write room; those go out together in
 * flushWrites. A FileSystem opens a File and holds its address until close takes it out again. A
 * fault hook may answer for an operation with an errno value before the real call is made.
 * ReplacingFile builds on both: open, write through the file, then commit or abandon.
 */
#include "platform/files.h"

#include <algorithm>
#include <limits>
#include <cctype>
#include <cstring>

#include "platform/native_files.h"

namespace torvix::platform {

namespace {
// A full buffer and room for a row more: only a big write (or bytes kept
// after an injected failure) needs a larger one.
constexpr std::size_t kWriteRoomSize = File::kWriteBufferSize + 4 * 1024;
constexpr std::size_t kReadBufferSize = 64 * 1024;

// Matches without recursion by remembering the last '*' and the place in the name where it began.
// On a mismatch that star takes one character more and matching resumes after it. With "A*C" and
// "abxc" the star is noted at 1; 'C' fails on 'b' and on 'x', so the star takes both, and 'C' then
// meets 'c'.
bool matchFrom(std::string_view p, std::string_view n) {
  std::size_t pi = 0, ni = 0, starP = std::string_view::npos, starN = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' ||
                          std::toupper(static_cast<unsigned char>(p[pi])) ==
                              std::toupper(static_cast<unsigned char>(n[ni])))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      starP = pi++;
      starN = ni;
    } else if (starP != std::string_view::npos) {
      pi = starP + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // The name is used up here, so what is left of the pattern may be nothing but stars, which match
  // an empty rest.
  return pi == p.size();
}
}  // namespace

bool matchesPattern(std::string_view pattern, std::string_view name) { return matchFrom(pattern, name); }

// The result is a view into `path` and lives no longer than it. A path that ends in a separator
// gives an empty name.
std::string_view fileNameOfPath(std::string_view path) {
  const std::size_t last = path.find_last_of(native::pathSeparators());
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

bool isAbsolutePath(std::string_view path) { return native::isAbsolutePath(path); }

std::string absolutePath(std::string_view path) { return native::absolutePath(std::string(path)); }

// Two names that the system treats as one file by case alone get the same key: where case is
// ignored "a.txt" becomes "A.TXT", elsewhere it stays as it is.
std::string fileNameKey(std::string_view name) {
  std::string key(name);
  // ASCII letters only: what the program's own names (and their series
  // suffixes) can differ by.
  if (native::namesIgnoreCase()) {
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return key;
}

bool isDirectoryPath(std::string_view path) { return native::isDirectory(std::string(path)); }

namespace {

// The regular files of the folder `argument` names that its last part
// matches, sorted by name and with that folder before each; empty when
// there is none.
std::vector<std::string> filesMatching(const std::string& argument) {
  const std::string_view pattern = fileNameOfPath(argument);
  const std::string folder = argument.substr(0, argument.size() - pattern.size());
  std::vector<std::string> names;
  const auto wanted = [pattern](std::string_view name) { return matchesPattern(pattern, name); };
  const ErrorCode listed =
      native::listRegularFiles(folder.empty() ? "." : folder, wanted, std::numeric_limits<std::size_t>::max(), names);
  // A folder that cannot be listed counts as no match; the caller then passes the argument on as
  // typed, and opening it can report the error.
  if (listed != ErrorCode::None) return {};
  std::sort(names.begin(), names.end());
  for (std::string& name : names) name.insert(0, folder);
  return names;
}

}  // namespace

// Keeps the order of the arguments. Wildcards count in the last part of a path only, and a pattern
// that matches nothing stays as typed instead of vanishing from the list.
std::vector<std::string> expandFileArguments(const std::vector<std::string>& arguments) {
  if (!native::programsExpandWildcards()) return arguments;
  std::vector<std::string> expanded;
  for (const std::string& argument : arguments) {
    const bool pattern = fileNameOfPath(argument).find_first_of("*?") != std::string_view::npos;
    const std::vector<std::string> files = pattern ? filesMatching(argument) : std::vector<std::string>{};
    if (files.empty()) {
      expanded.push_back(argument);
    } else {
      expanded.insert(expanded.end(), files.begin(), files.end());
    }
  }
  return expanded;
}

File::~File() {
  ignoreFailure(close(), "a destructor cannot report; a file whose writes matter is closed by its owner");
}

// Returns the errno value to fail with, or 0 to go ahead. Bytes opened through openBytes have no
// owner, so no fault is injected into them.
int File::injected(FileOp op) { return owner_ ? owner_->injected(op, name_) : 0; }

// The hook runs under the lock, so two threads never run it at once through this object; with no
// hook set, the lock is not taken.
int FileSystem::injected(FileOp op, const std::string& name) {
  if (!faultHook) return 0;
  const std::lock_guard lock(hookMutex_);
  return faultHook(op, name);
}

// Sends the buffered bytes out from the descriptor's current offset, looping because one native
// write may take only part of them. An injected failure keeps the unsent tail: with 10 bytes
// buffered and 4 written, the other 6 move to the front and the next flush goes on from there. A
// native failure empties the buffer instead.
ErrorCode File::flushWrites() {
  std::size_t done = 0;
  while (done < writeUsed_) {
    if (int err = injected(FileOp::Write)) {
      std::memmove(writeRoom_.get(), writeRoom_.get() + done, writeUsed_ - done);
      writeUsed_ -= done;
      return errorCodeFromErrno(err);
    }
    std::size_t written = 0;
    if (ErrorCode code = native::writeSome(fd_.get(), writeRoom_.get() + done, writeUsed_ - done, written);
        code != ErrorCode::None) {
      // What could not be written is dropped: a retry would only fail again.
      writeUsed_ = 0;
      return code;
    }
    done += written;
  }
  writeUsed_ = 0;
  return ErrorCode::None;
}

void File::growWriteRoom(std::size_t needed) {
  // Not zeroed: only the pages written to take memory.
  std::size_t size = std::max(kWriteRoomSize, needed);
  auto room = std::make_unique_for_overwrite<unsigned char[]>(size);
  // On the first write there is no old room, and memcpy must not be given a null source even for
  // zero bytes.
  if (writeUsed_ != 0) std::memcpy(room.get(), writeRoom_.get(), writeUsed_);
  writeRoom_ = std::move(room);
  writeRoomSize_ = size;
}

// Success with fewer bytes than asked for means the end of the file. On failure, bytesRead still
// counts what was copied before it.
ErrorCode File::read(void* buffer, std::size_t size, std::size_t& bytesRead) {
  bytesRead = 0;
  if (!isOpen()) return ErrorCode::BadFileNumber;
  if (int err = injected(FileOp::Read)) return errorCodeFromErrno(err);
  if (memory_) return readMemory(buffer, size, bytesRead);
  // Bytes still in the write room are not in the file yet, and a read there would return the old
  // contents.
  if (writeUsed_ != 0) {
    if (ErrorCode e = flushWrites(); e != ErrorCode::None) return e;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  while (bytesRead < size) {
    if (readOffset_ < readBuffer_.size()) {
      std::size_t take = std::min(size - bytesRead, readBuffer_.size() - readOffset_);
      std::memcpy(out + bytesRead, readBuffer_.data() + readOffset_, take);
      readOffset_ += take;
      bytesRead += take;
      continue;
    }
    readBuffer_.resize(kReadBufferSize);
    readOffset_ = 0;
    std::size_t got = 0;
    // position_ stands still during the loop, so the offset adds what this call has already
    // copied. A read of 100 bytes with 30 left in the buffer copies those and refills from
    // position_ + 30.
    if (ErrorCode code = native::readAt(fd_.get(), position_ + bytesRead, readBuffer_.data(), readBuffer_.size(), got);
        code != ErrorCode::None) {
      readBuffer_.clear();
      // Moves past the bytes already delivered, so that the position agrees with bytesRead; the
      // buffer is emptied because its contents are not valid.
      position_ += bytesRead;
      return code;
    }
    readBuffer_.resize(got);
    // The buffer is left empty at the end of the file, so a later read asks the file again and
    // sees bytes added since.
    if (got == 0) break;
  }
  position_ += bytesRead;
  return ErrorCode::None;
}

// Relies on read() having set bytesRead to 0: a position at or past the end copies nothing and
// still succeeds.
ErrorCode File::readMemory(void* buffer, std::size_t size, std::size_t& bytesRead) {
  const std::string& bytes = *memory_;
  if (position_ < bytes.size()) {
    bytesRead = std::min<std::size_t>(size, bytes.size() - static_cast<std::size_t>(position_));
    std::memcpy(buffer, bytes.data() + position_, bytesRead);
  }
  position_ += bytesRead;
  return ErrorCode::None;
}

// The bytes belong to no FileSystem: owner_ stays null after the close, and the object is not
// entered in any set of open files.
void File::openBytes(std::string bytes, std::string name) {
  ignoreFailure(close(), "the object takes other bytes; a file whose writes matter is closed by its owner");
  memory_ = std::make_shared<std::string>(std::move(bytes));
  readOnly_ = true;
  name_ = std::move(name);
  position_ = 0;
}

// Success for a file on disk may mean only that the bytes were buffered. A failure to write them
// can come back from a later write, read, seek, length, flush, sync or close.
ErrorCode File::writeSlowly(const void* data, std::size_t size) {
  if (!isOpen()) return ErrorCode::BadFileNumber;
  if (memory_) {
    if (readOnly_) return ErrorCode::BadFileNumber;
    if (int err = injected(FileOp::Write)) return errorCodeFromErrno(err);
    std::string& bytes = *memory_;
    // A write past the end fills the gap with zeros, as a file on disk would: 3 bytes and a
    // position of 5 give two zero bytes first.
    if (bytes.size() < position_) bytes.resize(static_cast<std::size_t>(position_), '\0');
    // Overwrites what lies under the new data and appends the rest: with 10 bytes held and a
    // position of 8, writing 5 replaces 2 and leaves 13.
    bytes.replace(static_cast<std::size_t>(position_), std::min<std::size_t>(size, bytes.size() - position_),
                  static_cast<const char*>(data), size);
    position_ += size;
    return ErrorCode::None;
  }
  // The read buffer may hold the very bytes being overwritten, and a later read would return them
  // stale.
  if (!readBuffer_.empty()) {
    readBuffer_.clear();
    readOffset_ = 0;
  }
  // Needed once per batch: native writes go to the descriptor's own offset, which reads and seeks
  // here do not keep in step. While bytes are waiting, further writes follow on directly, because
  // read and seek flush before they move position_.
  if (writeUsed_ == 0) {
    // Buffered bytes go to the file at the position where they were written.
    if (ErrorCode code = native::seekTo(fd_.get(), position_); code != ErrorCode::None) return code;
  }
  // The room is made at the first buffered write, so a file that is only read takes none. The
  // subtraction cannot wrap, since writeUsed_ never exceeds the room's size.
  if (!writeRoom_ || writeRoomSize_ - writeUsed_ < size) growWriteRoom(writeUsed_ + size);
  std::memcpy(writeRoom_.get() + writeUsed_, data, size);
  writeUsed_ += size;
  position_ += size;
  if (writeUsed_ >= kWriteBufferSize) return flushWrites();
  return ErrorCode::None;
}

// Moves the logical position alone; the descriptor follows at the next buffered write. The flush
// must come first, while position_ still belongs to the waiting bytes, and if it fails the
// position stays where it was. A position past the end is accepted.
ErrorCode File::seek(std::uint64_t position) {
  if (!isOpen()) return ErrorCode::BadFileNumber;
  if (int err = injected(FileOp::Seek)) return errorCodeFromErrno(err);
  if (ErrorCode e = flushWrites(); e != ErrorCode::None) return e;
  readBuffer_.clear();
  readOffset_ = 0;
  position_ = position;
  return ErrorCode::None;
}

// Includes bytes that are buffered but not yet written, so it needs no flush.
ErrorCode File::tell(std::uint64_t& position) {
  if (!isOpen()) return ErrorCode::BadFileNumber;
  position = position_;
  return ErrorCode::None;
}

ErrorCode File::length(std::uint64_t& size) {
  if (!isOpen()) return ErrorCode::BadFileNumber;
  if (memory_) {
    size = memory_->size();
    return ErrorCode::None;
  }
  // Without this the answer would leave out bytes still in the write room.
  if (ErrorCode e = flushWrites(); e != ErrorCode::None) return e;
  return native::fileLength(fd_.get(), size);
}

// Hands the buffered bytes to the operating system; sync() goes further and asks for them to reach
// the disk. On a closed file both succeed and do nothing.
ErrorCode File::flush() {
  if (!isOpen()) return ErrorCode::None;
  return flushWrites();
}

ErrorCode File::sync() {
  if (!isOpen() || memory_) return ErrorCode::None;
  if (ErrorCode e = flushWrites(); e != ErrorCode::None) return e;
  return native::syncFile(fd_.get());
}

// Goes through every step even after a failure and returns the first error, so the object is
// always closed afterwards. Closing twice does nothing, which lets an owner close and check the
// result before the destructor runs.
ErrorCode File::close() {
  if (!isOpen()) return ErrorCode::None;
  ErrorCode result = flushWrites();
  // What a failed flush kept stays with this file: the object may open
  // another one next.
  writeUsed_ = 0;
  if (int err = injected(FileOp::Close); err && result == ErrorCode::None) result = errorCodeFromErrno(err);
  if (ErrorCode closed = native::closeFile(fd_); result == ErrorCode::None) result = closed;
  memory_.reset();
  readOnly_ = false;
  readBuffer_.clear();
  readOffset_ = 0;
  position_ = 0;
  // FileSystem::closeAll counts on this removal to come to an end, and it keeps the set from
  // holding the address of a destroyed File.
  if (owner_) owner_->openFiles_.erase(this);
  owner_ = nullptr;
  return result;
}

// Forgets the waiting bytes before close() can flush them. Bytes that an earlier flush sent are
// already in the file.
void File::discard() {
  writeUsed_ = 0;
  ignoreFailure(close(), "nothing is written and the file is removed next");
}

void File::swap(File& other) {
  if (this == &other) return;
  // The folders know their open files by address.
  if (owner_) owner_->openFiles_.erase(this);
  if (other.owner_) other.owner_->openFiles_.erase(&other);
  // Both addresses are out of the sets by now; once the owners are exchanged, each object is
  // entered again with the owner it has taken over. A closed file has no owner and is entered
  // nowhere.
  std::swap(owner_, other.owner_);
  std::swap(fd_, other.fd_);
  std::swap(memory_, other.memory_);
  std::swap(readOnly_, other.readOnly_);
  std::swap(name_, other.name_);
  std::swap(position_, other.position_);
  std::swap(writeRoom_, other.writeRoom_);
  std::swap(writeRoomSize_, other.writeRoomSize_);
  std::swap(writeUsed_, other.writeUsed_);
  std::swap(readBuffer_, other.readBuffer_);
  std::swap(readOffset_, other.readOffset_);
  if (owner_) owner_->openFiles_.insert(this);
  if (other.owner_) other.owner_->openFiles_.insert(&other);
}

// Files still open point back to this object through owner_, so they must be closed before it
// goes.
FileSystem::~FileSystem() { closeAll(); }

// With the folder "data", "a.txt" becomes "data/a.txt"; an absolute name ignores the folder.
std::string FileSystem::pathOf(std::string_view name) const {
  if (directory_.empty() || directory_ == "." || native::isAbsolutePath(name)) return std::string(name);
  std::string path = directory_;
  if (native::pathSeparators().find(path.back()) == std::string_view::npos) path += '/';
  path += name;
  return path;
}

void FileSystem::putMemoryFile(const std::string& name, std::string bytes) {
  // Puts a new string under the name. A File already open on the old one shares ownership of it
  // and goes on with the old bytes.
  memoryFiles_[name] = std::make_shared<std::string>(std::move(bytes));
}

ErrorCode FileSystem::openInMemory(File& file, const std::string& name, OpenMode mode) {
  auto found = memoryFiles_.find(name);
  if (found != memoryFiles_.end() && mode == OpenMode::CreateNew) return ErrorCode::FileAlreadyExists;
  if (found == memoryFiles_.end()) {
    if (mode == OpenMode::Read) return ErrorCode::FileNotFound;
    found = memoryFiles_.emplace(name, std::make_shared<std::string>()).first;
  } else if (mode == OpenMode::Create) {
    // Empties the shared string in place, so other Files open on this name see it empty too, as
    // with a truncated file on disk.
    found->second->clear();
  }
  file.memory_ = found->second;
  file.readOnly_ = mode == OpenMode::Read;
  file.owner_ = this;
  file.name_ = name;
  file.position_ = 0;
  openFiles_.insert(&file);
  return ErrorCode::None;
}

// Whatever `file` held is closed first, so a failed open leaves it closed and not on its old file.
// Its fields are set only after the native open has succeeded.
ErrorCode FileSystem::open(File& file, std::string_view name, OpenMode mode) {
  ignoreFailure(file.close(), "the object takes another file; a file whose writes matter is closed by its owner");
  std::string nameText(name);
  // A zero character would end the name early in a system call that takes a C string, and another
  // file would be opened.
  if (nameText.empty() || nameText.find('\0') != std::string::npos) return ErrorCode::BadFileName;
  if (int err = injected(FileOp::Open, nameText)) return errorCodeFromErrno(err);
  if (inMemory_) return openInMemory(file, nameText, mode);
  UniqueFd fd;
  if (ErrorCode code = native::openFile(pathOf(nameText), mode, fd); code != ErrorCode::None) return code;
  file.fd_ = std::move(fd);
  file.owner_ = this;
  file.name_ = std::move(nameText);
  file.position_ = 0;
  openFiles_.insert(&file);
  return ErrorCode::None;
}

bool FileSystem::isDirectory(std::string_view name) const {
  if (inMemory_) return false;  // an in-memory folder holds files only
  return native::isDirectory(pathOf(name));
}

ErrorCode FileSystem::remove(std::string_view name) {
  std::string nameText(name);
  if (int err = injected(FileOp::Delete, nameText)) return errorCodeFromErrno(err);
  // Drops the name; a File still open on these bytes keeps them alive through its shared pointer.
  if (inMemory_) return memoryFiles_.erase(nameText) != 0 ? ErrorCode::None : ErrorCode::FileNotFound;
  return native::removeFile(pathOf(nameText));
}

ErrorCode FileSystem::rename(std::string_view from, std::string_view to) {
  std::string fromText(from);
  if (int err = injected(FileOp::Rename, fromText)) return errorCodeFromErrno(err);
  if (inMemory_) {
    auto found = memoryFiles_.find(fromText);
    if (found == memoryFiles_.end()) return ErrorCode::FileNotFound;
    // The bytes are held before the erase, which invalidates `found`. Erasing before storing also
    // lets a file be renamed to its own name without being lost.
    std::shared_ptr<std::string> bytes = found->second;
    memoryFiles_.erase(found);
    memoryFiles_[std::string(to)] = std::move(bytes);
    return ErrorCode::None;
  }
  return native::renameReplacing(pathOf(fromText), pathOf(to));
}

// Names that begin with a dot are left out, which is what hides the temporary files of
// ReplacingFile. Reaching `limit` ends the search without an error, so a list of that length may
// be incomplete.
ErrorCode FileSystem::findFiles(std::string_view pattern, std::size_t limit, std::vector<std::string>& names) {
  names.clear();
  if (int err = injected(FileOp::Search, std::string(pattern))) return errorCodeFromErrno(err);
  if (inMemory_) {
    for (const auto& [name, bytes] : memoryFiles_) {
      if (names.size() >= limit) break;
      if (!name.empty() && name.front() != '.' && matchesPattern(pattern, name)) names.push_back(name);
    }
    return ErrorCode::None;
  }
  const auto wanted = [pattern](std::string_view name) {
    return !name.empty() && name.front() != '.' && matchesPattern(pattern, name);
  };
  return native::listRegularFiles(folderPath(), wanted, limit, names);
}

bool FileSystem::sameFile(std::string_view first, std::string_view second) const {
  if (inMemory_) {
    auto a = memoryFiles_.find(std::string(first));
    auto b = memoryFiles_.find(std::string(second));
    // Two names are the same file when they share one string object; equal contents are not
    // enough, and a missing name matches nothing.
    return a != memoryFiles_.end() && b != memoryFiles_.end() && a->second == b->second;
  }
  return native::sameFile(pathOf(first), pathOf(second));
}

// Makes changes of names in the folder last, such as the rename in ReplacingFile::commit; syncing
// the file covers its contents.
ErrorCode FileSystem::syncFolder() {
  if (inMemory_) return ErrorCode::None;
  return native::syncFolder(folderPath());
}

void FileSystem::closeAll() {
  // On the way out, after the owners closed (and reported) what they wrote.
  while (!openFiles_.empty()) ignoreFailure((*openFiles_.begin())->close(), "the program is ending");
}

ErrorCode ReplacingFile::open(std::string_view name) {
  abandon();
  name_ = std::string(name);
  // Hidden (no listing shows it) and unique to this process and attempt, so
  // that two programs replacing the same file never share a temporary one.
  for (int attempt = 0;; ++attempt) {
    // For "log.txt" in process 412 the first try is ".log.txt.412-0.tmp". Staying in the same
    // folder lets commit() put it in place with a rename.
    tempName_ = "." + name_ + "." + std::to_string(native::processId()) + "-" + std::to_string(attempt) + ".tmp";
    ErrorCode code = files_.open(file_, tempName_, OpenMode::CreateNew);
    // A name already taken leads to the next attempt, up to 100 in all; another error ends the
    // loop at once. Clearing tempName_ on failure matters, because abandon() would otherwise
    // remove a file that this object did not create.
    if (code != ErrorCode::FileAlreadyExists || attempt == 99) {
      if (code != ErrorCode::None) tempName_.clear();
      return code;
    }
  }
}

// Data first, name second: the contents are synced and the file closed before the rename, so a
// crash should not leave the final name on half-written data. If any step up to the rename fails,
// the temporary file is removed.
ErrorCode ReplacingFile::commit() {
  if (tempName_.empty()) return ErrorCode::BadFileNumber;
  ErrorCode code = file_.sync();
  if (ErrorCode closed = file_.close(); code == ErrorCode::None) code = closed;
  if (code == ErrorCode::None) code = files_.rename(tempName_, name_);
  if (code != ErrorCode::None) {
    abandon();
    return code;
  }
  // Cleared before the folder is synced, since the temporary name is gone. An error from that last
  // step therefore reports a replacement that has already taken place.
  tempName_.clear();
  return files_.syncFolder();
}

// An empty tempName_ means nothing is pending, so calling this after a commit or a second time
// does nothing. The file is closed before it is removed because Windows by default refuses to
// delete an open one.
void ReplacingFile::abandon() {
  if (tempName_.empty()) return;
  ignoreFailure(file_.close(), "the file beside is removed: its contents no longer matter");
  ignoreFailure(files_.remove(tempName_), "a hidden file left beside harms nothing: each one has a name of its own");
  tempName_.clear();
}

}  // namespace torvix::platform
