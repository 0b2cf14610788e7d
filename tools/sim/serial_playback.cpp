/*
 * Plays a buffer of bytes into a serial device or the master side of a pseudo-terminal, at the
 * pace a line of the chosen baud would carry them. The line is opened and made raw first, then
 * small blocks go out against deadlines worked out from one start time, the bytes sent and the
 * pauses taken so far. A late wake-up therefore delays one block and does not add up over the
 * file. Failed opens and writes end the playback with a std::runtime_error holding the system's
 * error text.
 */
#include "sim/serial_playback.h"

#include <fcntl.h>
#include <termios.h>  // tcdrain
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "platform/serial_line.h"
#include "platform/unique_fd.h"

namespace torvix::sim {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what, int error) {
  throw std::runtime_error(what + ": " + std::strerror(error));
}

// The same raw 8N1 set-up as Torvix gives its own end of the line.
void makeRaw(int fd, int baud, const std::string& name) {
  if (platform::configureRaw8N1(fd, baud)) return;
  const int error = errno;  // before building the message can touch it
  fail("cannot set " + name + " to raw 8N1 at " + std::to_string(baud) + " baud", error);
}

// write may take fewer bytes than it was given, so the loop goes on from where it stopped until
// all are out. A call interrupted by a signal is tried again; another error ends the playback.
void writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("cannot write to the line", errno);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

Clock::duration seconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

double lineRate(int baud) { return baud / 10.0; }

void playTransmission(const std::vector<std::uint8_t>& data, const PlaybackOptions& options,
                      std::ostream& out) {
  // Refuse a bad baud before anything is opened.
  if (!platform::isSupportedBaud(options.baud)) {
    throw std::runtime_error("baud " + std::to_string(options.baud) + " is not 9600 or 19200");
  }
  platform::UniqueFd line;
  platform::UniqueFd slave;  // held open so the pair's settings and buffer stay in place
  if (options.usePty) {
    line.reset(::posix_openpt(O_RDWR | O_NOCTTY));
    if (!line.valid()) fail("cannot make a pseudo-terminal", errno);
    if (::grantpt(line.get()) != 0 || ::unlockpt(line.get()) != 0) {
      fail("cannot unlock the pseudo-terminal", errno);
    }
    const char* name = ::ptsname(line.get());
    if (name == nullptr) fail("cannot name the pseudo-terminal", errno);
    // ptsname may return a pointer to static storage, so the name is copied before other calls are
    // made.
    const std::string slaveName = name;
    slave.reset(::open(slaveName.c_str(), O_RDWR | O_NOCTTY));
    if (!slave.valid()) fail("cannot open " + slaveName, errno);
    makeRaw(slave.get(), options.baud, slaveName);
    // endl flushes, so a program reading the output has the path before the wait for it begins.
    out << slaveName << std::endl;
    std::this_thread::sleep_for(seconds(options.waitStartSeconds));
  } else {
    // Opened without waiting for a carrier, then switched to blocking writes.
    line.reset(::open(options.port.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK));
    if (!line.valid()) fail("cannot open " + options.port, errno);
    makeRaw(line.get(), options.baud, options.port);
    // With O_NONBLOCK left on, a full output buffer would make write fail with EAGAIN, which
    // writeAll reports as an error instead of waiting.
    const int flags = ::fcntl(line.get(), F_GETFL);
    ::fcntl(line.get(), F_SETFL, flags & ~O_NONBLOCK);
  }

  std::vector<PlaybackPause> pauses = options.pauses;
  std::stable_sort(pauses.begin(), pauses.end(),
                   [](const PlaybackPause& a, const PlaybackPause& b) {
                     return a.afterBytes < b.afterBytes;
                   });
  const double rate = lineRate(options.baud);
  // About 64 blocks a second: 30 bytes at 19200 baud (1920 / 64), 15 at 9600.
  const std::size_t block = std::max<std::size_t>(1, static_cast<std::size_t>(rate / 64));
  const Clock::time_point start = Clock::now();
  Clock::duration paused{};
  std::size_t sent = 0;
  std::size_t nextPause = 0;
  auto takePauses = [&] {
    // Pauses at the same offset add up, one at 0 delays the first byte, and one beyond the end of
    // the data is not reached.
    while (nextPause < pauses.size() && pauses[nextPause].afterBytes <= sent) {
      paused += seconds(pauses[nextPause].seconds);
      ++nextPause;
    }
  };
  takePauses();
  Clock::time_point nextReport = start + std::chrono::seconds(1);
  auto report = [&] {
    if (!options.progress || Clock::now() < nextReport) return;
    *options.progress << "torvix-sim: " << sent << " of " << data.size() << " bytes sent" << std::endl;
    nextReport += std::chrono::seconds(1);
  };
  while (sent < data.size()) {
    std::size_t size = std::min(block, data.size() - sent);
    // takePauses has used up every pause at or before `sent`, so the difference is at least 1 and
    // the loop moves on. With 60 bytes sent and a pause at 70, a block of 30 shrinks to 10.
    if (nextPause < pauses.size()) size = std::min(size, pauses[nextPause].afterBytes - sent);
    // Each block leaves when the line would have carried everything before it.
    std::this_thread::sleep_until(start + paused + seconds(sent / rate));
    writeAll(line.get(), data.data() + sent, size);
    sent += size;
    takePauses();
    report();
  }
  // The last block takes its own time on the line before the silence begins.
  std::this_thread::sleep_until(start + paused + seconds(sent / rate));
  if (!options.usePty) ::tcdrain(line.get());
  if (options.progress) {
    *options.progress << "torvix-sim: all " << sent << " bytes sent; silent for " << options.finalSilenceSeconds
                      << " s before the line is let go" << std::endl;
  }
  std::this_thread::sleep_for(seconds(options.finalSilenceSeconds));
  if (options.progress) *options.progress << "torvix-sim: done" << std::endl;
}

}  // namespace torvix::sim
