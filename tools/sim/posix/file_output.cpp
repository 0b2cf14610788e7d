/*
 * Replaces a file in one step, so that its path shows either the old content or all of the new.
 * The bytes go to a temporary file beside the target, are synced to disk, and a rename then puts
 * that file in place. A failed write, sync, close or rename removes the temporary file and throws
 * std::runtime_error.
 */
#include "sim/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace torvix::sim {
namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
  throw std::runtime_error(what + " " + path + ": " + std::strerror(error));
}

}  // namespace

void writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const std::filesystem::path target(path);
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // In the target's own folder because rename cannot cross file systems; "out/a.dat" gives
  // "out/.a.dat.XXXXXX", whose X's mkstemp overwrites in place.
  std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) fail("cannot create a file in", folder.string(), errno);

  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept first, as close and unlink may change errno.
      const int error = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      fail("cannot write", temp, error);
    }
    written += static_cast<std::size_t>(n);
  }
  // Files made by mkstemp are private; give the result ordinary permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  const int syncError = ::fsync(fd) == 0 ? 0 : errno;
  const int closeError = ::close(fd) == 0 ? 0 : errno;
  if (syncError != 0 || closeError != 0) {
    ::unlink(temp.c_str());
    fail("cannot write", temp, syncError != 0 ? syncError : closeError);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    fail("cannot create", path, error);
  }
}

}  // namespace torvix::sim
