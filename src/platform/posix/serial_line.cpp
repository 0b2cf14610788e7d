/*
 * Sets a serial line to raw 8N1 without flow control; on failure errno holds the reason for the
 * caller.
 */
#include "platform/serial_line.h"

#include <termios.h>

#include <cerrno>

namespace torvix::platform {

bool configureRaw8N1(int fd, int baud) {
  if (!isSupportedBaud(baud)) {
    errno = EINVAL;
    return false;
  }
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return false;
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // With VMIN and VTIME both 0, a read returns at once, even with no bytes.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  const speed_t speed = baud == 9600 ? B9600 : B19200;
  if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return false;
  return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

}  // namespace torvix::platform
