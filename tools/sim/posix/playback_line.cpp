/*
 * Opens the line to play into, either a new pseudo-terminal or a named device, and hands it back
 * as a DescriptorLine. Both ways set raw 8N1 before the line is returned, so write sends plain
 * bytes with no set-up of its own. Failures become std::runtime_error with the system's reason,
 * and the UniqueFd owners close what was already open.
 */
#include "sim/playback_line.h"

#include <fcntl.h>
#include <termios.h>  // tcdrain
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>

#include "platform/serial_line.h"
#include "platform/unique_fd.h"

namespace torvix::sim {
namespace {

[[noreturn]] void fail(const std::string& what, int error) {
  throw std::runtime_error(what + ": " + std::strerror(error));
}

// The same raw 8N1 set-up as Torvix gives its own end of the line.
void makeRaw(int fd, int baud, const std::string& name) {
  if (platform::configureRaw8N1(fd, baud)) return;
  const int error = errno;  // before building the message can touch it
  fail("cannot set " + name + " to raw 8N1 at " + std::to_string(baud) + " baud", error);
}

// Owns the descriptors of one line. For a pseudo-terminal line_ is the master and slave_ its other
// end; for a device slave_ stays empty.
class DescriptorLine : public PlaybackLine {
 public:
  DescriptorLine(platform::UniqueFd line, platform::UniqueFd slave, bool isDevice)
      : line_(std::move(line)), slave_(std::move(slave)), isDevice_(isDevice) {}

  void write(const std::uint8_t* data, std::size_t size) override {
    // A write may take only part of the bytes, so the rest is offered again until none is left; a
    // call interrupted by a signal is repeated.
    while (size > 0) {
      const ssize_t n = ::write(line_.get(), data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail("cannot write to the line", errno);
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }
  void drain() override {
    // For a pseudo-terminal drain returns at once, without waiting for a reader.
    if (isDevice_) ::tcdrain(line_.get());
  }

 private:
  platform::UniqueFd line_;
  platform::UniqueFd slave_;  // held open so the pair's settings and buffer stay in place
  bool isDevice_;
};

std::unique_ptr<PlaybackLine> openPseudoTerminal(const PlaybackOptions& options, std::ostream& out) {
  platform::UniqueFd line(::posix_openpt(O_RDWR | O_NOCTTY));
  if (!line.valid()) fail("cannot make a pseudo-terminal", errno);
  // The slave cannot be opened until it is unlocked, so this comes before the open below.
  if (::grantpt(line.get()) != 0 || ::unlockpt(line.get()) != 0) {
    fail("cannot unlock the pseudo-terminal", errno);
  }
  const char* name = ::ptsname(line.get());
  if (name == nullptr) fail("cannot name the pseudo-terminal", errno);
  // Copied because ptsname returns a static buffer that a later call may overwrite.
  const std::string slaveName = name;
  platform::UniqueFd slave(::open(slaveName.c_str(), O_RDWR | O_NOCTTY));
  if (!slave.valid()) fail("cannot open " + slaveName, errno);
  makeRaw(slave.get(), options.baud, slaveName);
  // Printed only after the raw set-up, so whoever opens the path on reading it finds the line
  // ready; endl flushes it through a pipe at once.
  out << slaveName << std::endl;
  return std::make_unique<DescriptorLine>(std::move(line), std::move(slave), false);
}

std::unique_ptr<PlaybackLine> openDevice(const PlaybackOptions& options) {
  // Opened without waiting for a carrier, then switched to blocking writes.
  platform::UniqueFd line(::open(options.port.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK));
  if (!line.valid()) fail("cannot open " + options.port, errno);
  makeRaw(line.get(), options.baud, options.port);
  // With O_NONBLOCK left on, a full output buffer would fail with EAGAIN, which
  // DescriptorLine::write throws as an error.
  const int flags = ::fcntl(line.get(), F_GETFL);
  ::fcntl(line.get(), F_SETFL, flags & ~O_NONBLOCK);
  return std::make_unique<DescriptorLine>(std::move(line), platform::UniqueFd(), true);
}

}  // namespace

std::unique_ptr<PlaybackLine> openPlaybackLine(const PlaybackOptions& options, std::ostream& out) {
  return options.usePty ? openPseudoTerminal(options, out) : openDevice(options);
}

}  // namespace torvix::sim
