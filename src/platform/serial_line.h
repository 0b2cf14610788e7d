#pragma once
// The line set-up both ends of a serial link agree on: raw bytes, 8 data
// bits, no parity, 1 stop bit, receiver on, modem lines ignored, no flow
// control. Torvix's port and the simulator's sending end use the same one.

namespace torvix::platform {

// True for the two rates the instrument sends at.
bool isSupportedBaud(int baud);
// Sets the descriptor's line to raw 8N1 at `baud`, reads returning at once.
// False (errno set; EINVAL for a rate other than 9600 or 19200) on failure.
bool configureRaw8N1(int fd, int baud);

}  // namespace torvix::platform
