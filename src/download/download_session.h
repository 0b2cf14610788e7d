#pragma once
// The serial download: receives the instrument's transmission into a new
// data file. One thread, one poll loop over the port, the keyboard and a
// one-second status tick; the receive handler and the tick run between the
// loop's steps, never inside one.
#include <cstdint>
#include <memory>
#include <string>

#include "download/port_settings.h"
#include "platform/files.h"
#include "platform/serial_ports.h"

namespace torvix {

struct CoreState;

enum class DownloadState : std::uint8_t { Idle = 0, Active = 1, Ended = 2, Done = 3 };

// "Com Idle   ", "Com Active ", "Com Off    ", "File Done  ".
const char* downloadStatusText(DownloadState state);

inline constexpr std::size_t kChunkThreshold = 70;
inline constexpr std::int64_t kSmallestKeptFile = 25;
// The status tick's period.
inline constexpr std::int64_t kTickMillis = 1000;

struct DownloadSessionState {
  platform::SerialPorts* serialPorts = nullptr;  // the serial devices; set by main or a test
  float silenceTimeoutSeconds = 4.0f;
  std::string newDataFileName;  // the file of the last kept download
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
  std::string lastTrouble;   // what the last failed read or wait said happened
};

// What a download works on.
struct DownloadContext {
  CoreState& core;
  PortSettings& port;
  DownloadSessionState& state;
};

// "Download New Data".
void runDownloadSession(CoreState& core, PortSettings& port, SettingsFileState& settingsFile,
                        DownloadSessionState& state);

// The receive handler: takes everything waiting on the port into pendingBytes.
void onSerialData(DownloadContext& download);
// The one-second tick: state changes by the silence, then the status rows.
void onStatusTick(DownloadContext& download);
// Writes all pending bytes to the data file and shows the running length.
void writePendingChunk(DownloadContext& download);
// Status rows 2 to 4.
void drawDownloadStatus(DownloadContext& download);
// Closes the serial port and opens it again with the same settings; the
// error handler calls it for serial errors while a download runs. When the
// port cannot be opened again, the download ends as if Esc had been pressed.
void reopenSerialPort(DownloadContext& download);

}  // namespace torvix
