#pragma once
// The serial download: receives the instrument's transmission into a new
// data file. One thread, one poll loop over the port, the keyboard and a
// one-second status tick; the receive handler and the tick run between the
// loop's steps, never inside one.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/serial_ports.h"

namespace torvix {

struct Program;

enum class DownloadState : std::uint8_t { Idle = 0, Active = 1, Ended = 2, Done = 3 };

// "Com Idle   ", "Com Active ", "Com Off    ", "File Done  ".
const char* downloadStatusText(DownloadState state);

inline constexpr std::size_t kChunkThreshold = 70;
inline constexpr std::int64_t kSmallestKeptFile = 25;
inline constexpr std::int64_t kTickMillis = 1000;

struct DownloadSessionState {
  bool running = false;  // a download is under way
  DownloadState state = DownloadState::Idle;
  std::string pendingBytes;      // received, not yet written, in arrival order
  std::int64_t bytesWritten = 0;
  std::int64_t lastDataSecond = 0;  // whole seconds of the monotonic clock
  platform::File dataFile;
  std::unique_ptr<platform::SerialPort> port;
  bool tickEnabled = false;
  std::int64_t nextTickMillis = 0;
  bool screenDirty = false;  // changed since the terminal was last shown
  std::int64_t lastPresentMillis = 0;
  int failuresInARow = 0;    // port errors with no byte between them
  bool portLost = false;     // the port could not be (re)opened: the download ends
  std::string portProblem;   // the message naming the device and the reason
};

// "Download New Data".
void runDownloadSession(Program& program);

// The receive handler: takes everything waiting on the port into pendingBytes.
void onSerialData(Program& program);
// The one-second tick: state changes by the silence, then the status rows.
void onStatusTick(Program& program);
// Writes all pending bytes to the data file and shows the running length.
void writePendingChunk(Program& program);
// Status rows 2 to 4.
void drawDownloadStatus(Program& program);
// Closes the serial port and opens it again with the same settings; called
// by the error handler for serial errors. When the port cannot be opened
// again, the download ends as if Esc had been pressed.
void reopenSerialPort(Program& program);

}  // namespace torvix
