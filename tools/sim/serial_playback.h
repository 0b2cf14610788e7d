#pragma once
// The instrument's serial side: plays a data file into a serial device or a
// pseudo-terminal at the line rate of the baud, with chosen pauses, then
// stays silent for a while before it lets go of the line. It only writes.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace torvix::sim {

struct PlaybackPause {
  std::size_t afterBytes = 0;
  double seconds = 0;
};

struct PlaybackOptions {
  std::string port;  // a serial device; empty when usePty
  bool usePty = false;
  int baud = 19200;  // 9600 or 19200 (Torvix's default); 10 bits per byte on the line (8N1)
  std::vector<PlaybackPause> pauses;
  double finalSilenceSeconds = 8;
  double waitStartSeconds = 2;  // pty only: time for the receiver to open the slave
  std::ostream* progress = nullptr;  // when set: bytes sent about once a second, and a line when done
};

// Bytes per second on the line: baud / 10.
double lineRate(int baud);

// Opens the line, prints the slave's path as the first line of `out` (pty
// only), plays `data` and holds the line through the final silence. Throws
// std::runtime_error when the line cannot be opened or written.
void playTransmission(const std::vector<std::uint8_t>& data, const PlaybackOptions& options,
                      std::ostream& out);

}  // namespace torvix::sim
