/*
 * Opens serial devices for receiving and waits on them together with the keyboard. open() turns a
 * port number into a device path, opens and locks the device, sets up the line and hands the
 * descriptor to a SystemSerialPort, which closes it when destroyed. waitForInput() polls that
 * descriptor, and PortReady is the cue for readAvailable(), which tells data, a hang-up and a line
 * error apart. Failures travel back as a SerialResult holding errno where there was one.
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
#include <cstdlib>
#include <cstring>

namespace torvix::platform {

namespace {

// The most one read takes; bytes beyond it stay in the kernel's queue for the next call.
constexpr std::size_t kReceiveBufferSize = 8192;

SerialResult failure(ErrorCode code, int err, const std::string& device, std::string reason) {
  return SerialResult{SerialStatus::Error, code, err, device, std::move(reason)};
}

// EWOULDBLOCK comes from the lock in open() when another program holds it, and ENOTTY from its
// isatty check.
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

// The driver's counts are running totals, so only a change between two readings means a new error.
LineCounters readCounters(int fd) {
  serial_icounter_struct counts{};
  if (::ioctl(fd, TIOCGICOUNT, &counts) != 0) return {};
  return {true, counts.overrun + counts.buf_overrun, counts.frame + counts.parity};
}

class SystemSerialPort : public SerialPort {
 public:
  // The counters read here are the baseline, so errors from before the open are not reported.
  SystemSerialPort(int fd, std::string device) : fd_(fd), device_(std::move(device)), counters_(readCounters(fd)) {}
  ~SystemSerialPort() override { ::close(fd_); }  // also drops the flock
  SystemSerialPort(const SystemSerialPort&) = delete;
  SystemSerialPort& operator=(const SystemSerialPort&) = delete;

  int descriptor() const { return fd_; }
  const std::string& device() const override { return device_; }

  SerialResult readAvailable(std::string& into) override {
    char buffer[kReceiveBufferSize];
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) return {SerialStatus::Ok, ErrorCode::None, 0, device_, {}};
      // Saved first, because building the result could change errno.
      const int err = errno;
      return failure(ErrorCode::DeviceIoError, err, device_, std::strerror(err));
    }
    // Poll said readable and nothing came: the device has gone.
    if (n == 0) return failure(ErrorCode::DeviceFault, 0, device_, "the device hung up");
    // Checked before the append, so that bytes received around an error never reach the caller's
    // string.
    if (SerialResult trouble = checkLine(); !trouble.ok()) return trouble;
    into.append(buffer, static_cast<std::size_t>(n));
    return {SerialStatus::Ok, ErrorCode::None, 0, device_, {}};
  }

 private:
  SerialResult checkLine() {
    if (!counters_.available) return {};
    LineCounters now = readCounters(fd_);
    LineCounters before = counters_;
    // The baseline moves on before the comparison, so an error is reported once: overruns going
    // from 3 to 4 fail this read, and a next reading of 4 passes. If both counts changed, only the
    // overrun is reported. A reading that fails is stored too, which ends the checks for this
    // port.
    counters_ = now;
    if (!now.available) return {};
    if (now.overruns != before.overruns)
      return failure(ErrorCode::ReceiveBufferOverflow, 0, device_, "receive buffer overrun");
    if (now.lineErrors != before.lineErrors)
      return failure(ErrorCode::DeviceIoError, 0, device_, "line error (framing or parity)");
    return {};
  }

  int fd_;
  std::string device_;
  LineCounters counters_;
};

// Raw 8N1 at the given rate, receiver on, modem lines ignored, no flow
// control of any kind.
bool configureLine(int fd, int baud) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return false;
  ::cfmakeraw(&tio);
  // cfmakeraw leaves the stop bits and hardware flow control as it found them, so they are cleared
  // here.
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // With both at zero a read returns at once, and gives 0 when nothing is waiting. readAvailable()
  // takes 0 for a hang-up, so it should be called only after a poll has reported the port.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  const speed_t speed = baud == 9600 ? B9600 : B19200;
  if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return false;
  return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

}  // namespace

std::string SystemSerialPorts::deviceName(int portNumber) const {
  const std::string variable = "TORVIX_COM" + std::to_string(portNumber);
  // A variable that is set but empty counts as unset.
  if (const char* named = std::getenv(variable.c_str()); named && *named) return named;
  return "/dev/ttyS" + std::to_string(portNumber - 1);
}

std::unique_ptr<SerialPort> SystemSerialPorts::open(int portNumber, int baud, SerialResult& result) {
  const std::string device = deviceName(portNumber);
  // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the device
  // from becoming the program's controlling terminal.
  int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    result = failure(ErrorCode::DeviceUnavailable, err, device, openFailureReason(err));
    return nullptr;
  }
  // Until a SystemSerialPort owns the descriptor, each failure has to close it here. The error is
  // passed by value, so a close that changes errno does not alter it.
  auto refuse = [&](int err) -> std::unique_ptr<SerialPort> {
    ::close(fd);
    result = failure(ErrorCode::DeviceUnavailable, err, device, openFailureReason(err));
    return nullptr;
  };
  if (!::isatty(fd)) return refuse(ENOTTY);
  // Exclusive use, the way serial programs on Linux agree on it.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return refuse(errno);
  // Set only once the lock is held, so that a line another program has locked keeps its settings.
  if (!configureLine(fd, baud)) return refuse(errno);
  // A pseudo-terminal has no modem lines and refuses this: no harm.
  int lines = TIOCM_DTR | TIOCM_RTS;
  (void)::ioctl(fd, TIOCMBIS, &lines);
  ::tcflush(fd, TCIFLUSH);
  result = {SerialStatus::Ok, ErrorCode::None, 0, device, {}};
  // From here the port owns the descriptor. Its counter baseline is taken after the input queue
  // was flushed.
  return std::make_unique<SystemSerialPort>(fd, device);
}

// A null port, or one that is not a SystemSerialPort, is left out of the poll, as is a negative
// keyboard descriptor. When both are ready the port wins, and the key stays queued for a later
// call.
WaitOutcome SystemSerialPorts::waitForInput(SerialPort* port, int keyboardDescriptor, Clock& clock,
                                            std::int64_t deadlineMillis) {
  pollfd fds[2];
  nfds_t count = 0;
  int portIndex = -1;
  int keyIndex = -1;
  if (auto* system = dynamic_cast<SystemSerialPort*>(port)) {
    portIndex = static_cast<int>(count);
    fds[count++] = {system->descriptor(), POLLIN, 0};
  }
  if (keyboardDescriptor >= 0) {
    keyIndex = static_cast<int>(count);
    fds[count++] = {keyboardDescriptor, POLLIN, 0};
  }
  const std::int64_t wait = deadlineMillis - clock.monotonicMillis();
  // With a descriptor to look at, a deadline already past still gets one poll with a timeout of 0,
  // so input that is waiting is found.
  if (wait <= 0 && count == 0) return WaitOutcome::Timeout;
  // A deadline of 5000 at clock 4800 waits 200 ms. The cap keeps the 64-bit difference within
  // poll's int.
  const int timeout = wait <= 0 ? 0 : static_cast<int>(wait > 60'000 ? 60'000 : wait);
  const int ready = ::poll(fds, count, timeout);
  if (ready <= 0) return ready == 0 || errno != EINTR ? WaitOutcome::Timeout : WaitOutcome::KeyReady;
  // Data, a hang-up or an error on the port: the read will tell which.
  if (portIndex >= 0 && fds[portIndex].revents != 0) return WaitOutcome::PortReady;
  if (keyIndex >= 0 && (fds[keyIndex].revents & POLLIN) != 0) return WaitOutcome::KeyReady;
  if (keyIndex >= 0 && fds[keyIndex].revents != 0) {
    // A keyboard that has gone away would wake us at once for ever: wait
    // for the port alone until the deadline.
    return waitForInput(port, -1, clock, deadlineMillis);
  }
  return WaitOutcome::Timeout;
}

}  // namespace torvix::platform
