/*
 * Opens a serial port for exclusive, receive-only use and reads it without blocking.
 * SystemSerialPorts::open does the checks and the line setup, then hands the descriptor to a
 * SystemSerialPort, which holds it and the lock from then on. The reader is expected to alternate
 * waitForInput, which polls port and keyboard together, with readAvailable, which takes the
 * waiting bytes and compares the driver's error counters with the last reading. Failures come back
 * as a SerialResult with a reason in words.
 */
#include "platform/serial_ports.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/serial_backend.h"
#include "platform/serial_line.h"
#include "platform/unique_fd.h"

namespace torvix::platform {

namespace {

constexpr std::size_t kReceiveBufferSize = 8192;

SerialResult failure(ErrorCode code, int err, const std::string& device, std::string reason) {
  return SerialResult{SerialStatus::Error, code, err, device, std::move(reason)};
}

std::string openFailureReason(int err) {
  switch (err) {
    case EACCES:
    case EPERM: return std::string(std::strerror(err)) + " (is the user in the dialout group?)";
    case EBUSY:
    case EWOULDBLOCK: return "in use by another program";
    case ENOTTY: return "not a serial device";
    default: return std::strerror(err);
  }
}

// Line error counters of a real UART; a pseudo-terminal has none.
struct LineCounters {
  bool available = false;
  int overruns = 0;
  int lineErrors = 0;
};

// The counters run on from before this program opened the port, so only a difference between two
// readings means anything.
LineCounters readCounters(int fd) {
  serial_icounter_struct counts{};
  if (::ioctl(fd, TIOCGICOUNT, &counts) != 0) return {};
  return {true, counts.overrun + counts.buf_overrun, counts.frame + counts.parity};
}

// Waits on the port's descriptor and the keyboard's together.
WaitOutcome pollPortAndKeyboard(int portFd, int keyboardDescriptor, Clock& clock, std::int64_t deadlineMillis) {
  pollfd fds[2];
  nfds_t count = 0;
  fds[count++] = {portFd, POLLIN, 0};
  const int keyIndex = keyboardDescriptor >= 0 ? static_cast<int>(count) : -1;
  if (keyIndex >= 0) fds[count++] = {keyboardDescriptor, POLLIN, 0};
  const std::int64_t wait = deadlineMillis - clock.monotonicMillis();
  // A deadline already past polls without waiting. The cap keeps the value within int and means
  // Timeout can come early: with a deadline 90'000 ms away it comes after 60'000, so the caller
  // must look at the clock again.
  const int timeout = wait <= 0 ? 0 : static_cast<int>(wait > 60'000 ? 60'000 : wait);
  const int ready = ::poll(fds, count, timeout);
  if (ready < 0) return errno == EINTR ? WaitOutcome::Interrupted : WaitOutcome::Error;
  if (ready == 0) return WaitOutcome::Timeout;
  // Any event counts, not just POLLIN: a hang-up or error also has to lead to a read, which then
  // reports it. The port goes before the keyboard when both are ready.
  if (fds[0].revents != 0) return WaitOutcome::PortReady;
  if (keyIndex >= 0 && (fds[keyIndex].revents & POLLIN) != 0) return WaitOutcome::KeyReady;
  if (keyIndex >= 0 && fds[keyIndex].revents != 0) {
    // A keyboard that has gone away would wake us at once for ever: wait
    // for the port alone until the deadline.
    return pollPortAndKeyboard(portFd, -1, clock, deadlineMillis);
  }
  return WaitOutcome::Timeout;
}

class SystemSerialPort : public SerialPort {
 public:
  // Closing the descriptor also drops the flock.
  SystemSerialPort(UniqueFd fd, std::string device)
      : fd_(std::move(fd)), device_(std::move(device)), counters_(readCounters(fd_.get())) {}

  const std::string& device() const override { return device_; }

  // Call this after waitForInput has said PortReady. The line is set up so that a read with
  // nothing waiting may return 0 bytes, and 0 is taken for a hang-up here.
  SerialResult readAvailable(std::string& into) override {
    char buffer[kReceiveBufferSize];
    ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
    if (n < 0) {
      // Nothing to read just now is no failure: the result is Ok and `into` is unchanged.
      if (errno == EAGAIN || errno == EINTR) return {SerialStatus::Ok, ErrorCode::None, 0, device_, {}};
      const int err = errno;
      // What a pulled adapter gives: said in the user's words, not the errno's.
      const bool gone = err == EIO || err == ENXIO || err == ENODEV;
      return failure(ErrorCode::DeviceIoError, err, device_, gone ? "device disconnected" : std::strerror(err));
    }
    // Poll said readable and nothing came: the line was hung up.
    if (n == 0) return failure(ErrorCode::DeviceFault, 0, device_, "hang-up");
    // Checked before the append, so bytes read along with a line error are dropped and never reach
    // `into`.
    if (SerialResult trouble = checkLine(); !trouble.ok()) return trouble;
    into.append(buffer, static_cast<std::size_t>(n));
    return {SerialStatus::Ok, ErrorCode::None, 0, device_, {}};
  }

  WaitOutcome waitForInput(Waitable keyboard, Clock& clock, std::int64_t deadlineMillis) override {
    return pollPortAndKeyboard(fd_.get(), keyboard.fd, clock, deadlineMillis);
  }

 private:
  SerialResult checkLine() {
    if (!counters_.available) return {};
    LineCounters now = readCounters(fd_.get());
    LineCounters before = counters_;
    // Stored before the comparison, so that one error is reported once and not on every later
    // read. If the counters can no longer be read, this also switches the check off for good.
    counters_ = now;
    if (!now.available) return {};
    if (now.overruns != before.overruns)
      return failure(ErrorCode::ReceiveBufferOverflow, 0, device_, "receive buffer overrun");
    if (now.lineErrors != before.lineErrors)
      return failure(ErrorCode::DeviceIoError, 0, device_, "line error (framing or parity)");
    return {};
  }

  // Must stay declared before counters_: members are initialised in this order, and the first
  // reading needs the descriptor.
  UniqueFd fd_;
  std::string device_;
  LineCounters counters_;
};

}  // namespace

// A name set for the port wins; otherwise ports count from 1 and devices from 0, so port 1 is
// /dev/ttyS0.
std::string SystemSerialPorts::deviceName(int portNumber) const {
  if (std::string named = deviceNamedFor(portNumber); !named.empty()) return named;
  return "/dev/ttyS" + std::to_string(portNumber - 1);
}

std::unique_ptr<SerialPort> SystemSerialPorts::open(int portNumber, int baud, SerialResult& result) {
  const std::string device = deviceName(portNumber);
  if (!isSupportedBaud(baud)) {
    result = unsupportedRate(device, baud, EINVAL);
    return nullptr;
  }
  // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the line from
  // becoming the program's controlling terminal.
  UniqueFd fd(::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  auto refuse = [&](int err) -> std::unique_ptr<SerialPort> {
    result = failure(ErrorCode::DeviceUnavailable, err, device, openFailureReason(err));
    return nullptr;
  };
  if (!fd.valid()) return refuse(errno);
  if (!::isatty(fd.get())) return refuse(ENOTTY);
  // Exclusive use, the way serial programs on Linux agree on it.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return refuse(errno);
  // Only after the lock is held, so that a port in use by another program keeps its settings.
  if (!configureRaw8N1(fd.get(), baud)) return refuse(errno);
  // A pseudo-terminal has no modem lines and refuses this: no harm.
  int lines = TIOCM_DTR | TIOCM_RTS;
  (void)::ioctl(fd.get(), TIOCMBIS, &lines);
  ::tcflush(fd.get(), TCIFLUSH);
  result = {SerialStatus::Ok, ErrorCode::None, 0, device, {}};
  return std::make_unique<SystemSerialPort>(std::move(fd), device);
}

}  // namespace torvix::platform
