#pragma once
// The sending end of the serial line the simulator plays into: a serial
// device (COMn on Windows) or, on Linux, a new pseudo-terminal, set to raw
// 8N1 at the baud as Torvix sets its own end. Linux's in posix/, Windows'
// in win/.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>

#include "sim/serial_playback.h"

namespace torvix::sim {

class PlaybackLine {
 public:
  virtual ~PlaybackLine() = default;
  // Throws std::runtime_error when the line cannot take them.
  virtual void write(const std::uint8_t* data, std::size_t size) = 0;
  // Waits until what was written has left a device.
  virtual void drain() = 0;
};

// Opens the line the options name; for a pseudo-terminal its slave's path
// is the first line of `out`. Throws std::runtime_error with the reason.
std::unique_ptr<PlaybackLine> openPlaybackLine(const PlaybackOptions& options, std::ostream& out);

}  // namespace torvix::sim
