#include "download/download_session.h"

#include <algorithm>

#include "core/core_state.h"
#include "core/file_naming.h"
#include "core/file_ops.h"
#include "core/screen_kit.h"
#include "download/port_settings.h"
#include "platform/console.h"

namespace torvix {

namespace {

constexpr std::int64_t kInitialSilenceSeconds = 10;
constexpr std::int64_t kEndPauseMillis = 2000;
// The terminal is shown at most this often while data streams in.
constexpr std::int64_t kPresentIntervalMillis = 40;
// A port that fails this many times with no byte in between is given up,
// so that a dead device cannot keep the loop reopening it.
constexpr int kFailuresBeforeGivingUp = 3;

// Whole seconds on the monotonic clock: silences are differences of two
// readings, and midnight does not disturb them.
std::int64_t secondsClock(CoreState& core) { return core.clock->monotonicMillis() / 1000; }

void showPortProblem(DownloadContext& download) {
  const std::string& text = download.state.portProblem;
  if (text.empty()) return;
  download.core.screen.printAt(download.core.shared.screenRows - 1, 1, text.substr(0, platform::kScreenColumns));
}

void giveUpPort(DownloadContext& download, const std::string& what, const platform::SerialResult& result) {
  auto& d = download.state;
  d.port.reset();
  d.portLost = true;
  std::string device = result.device.empty() ? std::string() : " at " + result.device;
  d.portProblem = what + " " + download.port.portName + device + ": " + result.reason;
  showPortProblem(download);
}

// A read or wait on the port failed: the handler reopens the port, until
// it has failed too often with no byte in between.
void portTrouble(DownloadContext& download, platform::SerialResult result) {
  auto& d = download.state;
  if (++d.failuresInARow >= kFailuresBeforeGivingUp) {
    result.reason += ", again and again";
    giveUpPort(download, "Lost", result);
  } else {
    d.lastTrouble = result.reason;
    handleError(download.core, result.code, ErrorLocation::ReadSerial);
    d.lastTrouble.clear();
  }
}

// Opens the configured port; on failure the download is to end as after Esc.
// `cause`, when given, is what made the port be opened again: the message
// tells it rather than why the device cannot be opened now (a pulled adapter
// has no device left to open).
bool openPort(DownloadContext& download, const char* what, const std::string& cause = {}) {
  auto& d = download.state;
  platform::SerialResult result;
  if (d.serialPorts) {
    d.port = d.serialPorts->open(portNumber(download.port), baudRate(download.port), result);
  } else {
    result = {platform::SerialStatus::Error, ErrorCode::DeviceUnavailable, 0, {}, "no serial ports on this system"};
  }
  if (d.port) return true;
  if (!cause.empty()) result.reason = cause;
  giveUpPort(download, what, result);
  return false;
}

void present(DownloadContext& download, std::int64_t now) {
  download.core.console->present();
  download.state.lastPresentMillis = now;
  download.state.screenDirty = false;
}

void runTickIfDue(DownloadContext& download) {
  auto& d = download.state;
  const std::int64_t now = download.core.clock->monotonicMillis();
  if (!d.tickEnabled || now < d.nextTickMillis) return;
  // Ticks that fell due while we were busy are dropped, not queued.
  d.nextTickMillis += ((now - d.nextTickMillis) / kTickMillis + 1) * kTickMillis;
  onStatusTick(download);
  d.screenDirty = true;
}

// Blocks until the port, the keyboard, the next tick or a due redraw calls,
// then runs the handler that is due.
void waitForEvent(DownloadContext& download) {
  auto& d = download.state;
  const std::int64_t now = download.core.clock->monotonicMillis();
  std::int64_t deadline = d.tickEnabled ? d.nextTickMillis : now + kTickMillis;
  if (d.screenDirty) {
    if (now - d.lastPresentMillis >= kPresentIntervalMillis) {
      present(download, now);
    } else {
      deadline = std::min(deadline, d.lastPresentMillis + kPresentIntervalMillis);
    }
  }
  if (!d.port) return;  // the port is gone: the loop ends
  switch (d.port->waitForInput(download.core.console->inputWaitable(), *download.core.clock, deadline)) {
    case platform::WaitOutcome::PortReady:
      onSerialData(download);
      d.screenDirty = true;
      break;
    case platform::WaitOutcome::Error:
      portTrouble(download, {platform::SerialStatus::Error, ErrorCode::DeviceIoError, 0, d.port->device(),
                             "waiting on the port failed"});
      d.screenDirty = true;
      break;
    case platform::WaitOutcome::Interrupted:  // the loop's key check sees a termination request
    case platform::WaitOutcome::KeyReady:
    case platform::WaitOutcome::Timeout:
      break;
  }
  runTickIfDue(download);
}

// Receptions and a tick that fell due between two steps are handled there.
void deliverWaitingEvents(DownloadContext& download) {
  auto& d = download.state;
  if (d.port && d.port->waitForInput({}, *download.core.clock, download.core.clock->monotonicMillis()) ==
                    platform::WaitOutcome::PortReady) {
    onSerialData(download);
  }
  runTickIfDue(download);
}

// Takes every key waiting; true when one of them is Esc. Other keys are
// discarded.
bool escPressed(DownloadContext& download) {
  for (readKey(download.core); download.core.kit.keyCode != 0; readKey(download.core)) {
    if (download.core.kit.keyCode == platform::keys::Esc) return true;
  }
  return false;
}

void receiveLoop(DownloadContext& download) {
  auto& d = download.state;
  for (;;) {
    if (d.pendingBytes.size() > kChunkThreshold || d.state == DownloadState::Ended) {
      if (d.state == DownloadState::Ended) d.state = DownloadState::Done;
      writePendingChunk(download);
    }
    if (escPressed(download) || d.state == DownloadState::Done || d.portLost) return;
    waitForEvent(download);
  }
}

// The pause at the end: the tick goes on redrawing the status rows.
void pauseWithTicks(DownloadContext& download, std::int64_t millis) {
  auto& d = download.state;
  const std::int64_t end = download.core.clock->monotonicMillis() + millis;
  for (std::int64_t now = download.core.clock->monotonicMillis(); now < end; now = download.core.clock->monotonicMillis()) {
    present(download, now);
    download.core.clock->sleepMillis(std::min(end, d.tickEnabled ? d.nextTickMillis : end) - now);
    runTickIfDue(download);
  }
}

// When the download is torn down by a signal or a fatal error, what was
// received still reaches the file; no error is reported from here.
void storePendingBytesQuietly(DownloadContext& download) {
  auto& d = download.state;
  if (!d.dataFile.isOpen()) return;
  if (!d.pendingBytes.empty() && d.dataFile.write(d.pendingBytes) == ErrorCode::None) {
    d.bytesWritten += static_cast<std::int64_t>(d.pendingBytes.size());
  }
  d.pendingBytes.clear();
  (void)d.dataFile.sync();
}

// While the download runs, the error handler reopens its port for serial
// errors. However the download is left, the port is closed, the tick is
// off, and what was received but not yet written reaches the data file
// (after a fatal error or a signal quietly: the program is ending anyway).
class RunningScope {
 public:
  explicit RunningScope(DownloadContext& download)
      : download_(download), reopenHook_(download.core.errors, [&download] { reopenSerialPort(download); }) {}
  ~RunningScope() {
    auto& d = download_.state;
    d.port.reset();
    d.tickEnabled = false;
    storePendingBytesQuietly(download_);
  }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;

 private:
  DownloadContext& download_;
  SerialReopenHook reopenHook_;
};

// Every name of the day is taken: nothing is opened; the message stays on
// the message line at the menu.
void endWithoutDataFile(DownloadContext& download) {
  pauseSeconds(download.core, static_cast<double>(kEndPauseMillis) / 1000);
  showTitleBanner(download.core);
  if (!download.core.naming.exhaustedMessage.empty()) showMessage(download.core, download.core.naming.exhaustedMessage);
}

void finishDataFile(DownloadContext& download) {
  auto& d = download.state;
  auto& name = d.newDataFileName;
  // Before the download is reported, its data is on the disk.
  reportFailure(download.core, d.dataFile.sync(), ErrorLocation::SyncDataFile);
  closeFile(download.core.errors, d.dataFile, ErrorLocation::CloseDataFile);
  if (d.bytesWritten < kSmallestKeptFile) {
    deleteFile(download.core.files, download.core.errors, name, ErrorLocation::DeleteDataFile);
    showMessage(download.core, name + " Deleted: Too short to keep");
    name.clear();
  }
}

}  // namespace

const char* downloadStatusText(DownloadState state) {
  switch (state) {
    case DownloadState::Idle: return "Com Idle   ";
    case DownloadState::Active: return "Com Active ";
    case DownloadState::Ended: return "Com Off    ";
    case DownloadState::Done: return "File Done  ";
  }
  return "           ";
}

void runDownloadSession(CoreState& core, PortSettings& port, SettingsFileState& settingsFile,
                        DownloadSessionState& state) {
  DownloadContext download{core, port, state};
  auto& d = download.state;
  showTitleBanner(download.core);
  d.tickEnabled = false;
  d.bytesWritten = 0;
  d.lastDataSecond = secondsClock(download.core) - kInitialSilenceSeconds;
  d.pendingBytes.clear();
  d.state = DownloadState::Idle;
  d.portLost = false;
  d.portProblem.clear();
  d.lastTrouble.clear();
  d.failuresInARow = 0;
  d.screenDirty = true;
  d.lastPresentMillis = download.core.clock->monotonicMillis() - kPresentIntervalMillis;
  if (loadPortSettings(download.core, download.port) == SettingsFileRead::Damaged &&
      reportDamagedSettings(download.core, settingsFile)) {
    // Read before the waiting message takes the message line.
    pauseSeconds(download.core, static_cast<double>(kEndPauseMillis) / 1000);
  }
  if (!openNewDataFile(download.core.fileWork(), d.dataFile, d.newDataFileName)) {
    endWithoutDataFile(download);
    return;
  }
  RunningScope running(download);
  drawDownloadStatus(download);
  openPort(download, "Cannot open");
  d.tickEnabled = true;
  d.nextTickMillis = download.core.clock->monotonicMillis() + kTickMillis;
  deliverWaitingEvents(download);
  showMessage(download.core, "Waiting to Download Data.  Press 'ESC' to Abort.");
  deliverWaitingEvents(download);
  // Whatever came in while the port was being opened is not part of the transfer.
  d.pendingBytes.clear();

  if (!d.portLost) receiveLoop(download);
  // Nothing is read once the loop has ended; everything taken in is stored.
  d.port.reset();
  if (!d.pendingBytes.empty()) writePendingChunk(download);
  finishDataFile(download);
  if (d.state == DownloadState::Idle) d.state = DownloadState::Ended;
  pauseWithTicks(download, kEndPauseMillis);
  d.tickEnabled = false;
  showTitleBanner(download.core);
  if (!d.newDataFileName.empty()) {
    showMessage(download.core, "   New Download File: " + d.newDataFileName);
  }
  showPortProblem(download);
}

void onSerialData(DownloadContext& download) {
  auto& d = download.state;
  if (!d.port) return;
  const std::size_t before = d.pendingBytes.size();
  platform::SerialResult result = d.port->readAvailable(d.pendingBytes);
  if (!result.ok()) {
    d.pendingBytes.resize(before);  // the bytes of a failed read are lost
    portTrouble(download, std::move(result));
  } else if (d.pendingBytes.size() == before) {
    return;  // woken with nothing to take: not a reception
  } else {
    d.failuresInARow = 0;
  }
  d.lastDataSecond = secondsClock(download.core);
}

void onStatusTick(DownloadContext& download) {
  auto& d = download.state;
  // A tick does not run inside itself.
  d.tickEnabled = false;
  const std::int64_t since = secondsClock(download.core) - d.lastDataSecond;
  const double limit = d.silenceTimeoutSeconds;
  if (d.state == DownloadState::Idle) {
    if (static_cast<double>(since) < limit) {
      d.state = DownloadState::Active;
      showMessage(download.core, "Downloading...             Press 'ESC' to Abort.");
    }
  } else if (d.state == DownloadState::Active) {
    if (static_cast<double>(since) > limit) {
      d.state = DownloadState::Ended;
      showMessage(download.core, "Download End");
    }
  }
  drawDownloadStatus(download);
  d.tickEnabled = true;
}

void writePendingChunk(DownloadContext& download) {
  auto& d = download.state;
  std::string chunk;
  chunk.swap(d.pendingBytes);
  d.bytesWritten += static_cast<std::int64_t>(chunk.size());
  // The tick is held while the chunk is written, so that it never redraws
  // the status rows half-way through this step.
  d.tickEnabled = false;
  // Each chunk goes on to the kernel at once: a crash loses nothing received.
  if (writeFile(download.core.errors, d.dataFile, chunk, ErrorLocation::WriteChunk)) {
    reportFailure(download.core, d.dataFile.flush(), ErrorLocation::WriteChunk);
  }
  download.core.screen.printAt(4, 49, platform::paddedNumberText(static_cast<double>(d.bytesWritten)));
  d.tickEnabled = true;
}

void drawDownloadStatus(DownloadContext& download) {
  auto& screen = download.core.screen;
  auto& d = download.state;
  screen.printAt(2, 1, portOpenString(download.port));
  screen.printAt(3, 1, "Time");
  screen.printAt(3, 11, "Status");
  screen.printAt(3, 22, "Port");
  screen.printAt(3, 28, "Baud");
  screen.printAt(3, 36, "File Name");
  screen.printAt(3, 49, "Length");
  screen.printAt(4, 1, platform::timeText(download.core.clock->localNow()));
  screen.printAt(4, 11, downloadStatusText(d.state));
  screen.printAt(4, 22, download.port.portName);
  screen.printAt(4, 28, download.port.baudText);
  screen.printAt(4, 36, d.newDataFileName);
}

void reopenSerialPort(DownloadContext& download) {
  auto& d = download.state;
  // The tick is held while the port is replaced, so that it never runs
  // half-way through this step.
  d.tickEnabled = false;
  d.port.reset();
  openPort(download, "Lost", d.lastTrouble);
  d.tickEnabled = true;
}

}  // namespace torvix
