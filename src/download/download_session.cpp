#include "download/download_session.h"

#include <algorithm>

#include "download/file_naming.h"
#include "download/port_settings.h"
#include "platform/console.h"
#include "shell/file_ops.h"
#include "shell/program.h"
#include "shell/screen_kit.h"

namespace torvix {

namespace {

constexpr ErrorLocation kReadSerial = 2020;
constexpr ErrorLocation kWriteChunk = 2021;
constexpr ErrorLocation kSyncDataFile = 2022;
constexpr ErrorLocation kCloseDataFile = 2023;
constexpr ErrorLocation kDeleteDataFile = 2024;

constexpr std::int64_t kInitialSilenceSeconds = 10;
constexpr std::int64_t kEndPauseMillis = 2000;
// The terminal is shown at most this often while data streams in.
constexpr std::int64_t kPresentIntervalMillis = 40;
// A port that fails this many times with no byte in between is given up,
// so that a dead device cannot keep the loop reopening it.
constexpr int kFailuresBeforeGivingUp = 3;

// Whole seconds on the monotonic clock: silences are differences of two
// readings, and midnight does not disturb them.
std::int64_t secondsClock(Program& program) { return program.clock->monotonicMillis() / 1000; }

void check(Program& program, ErrorCode code, ErrorLocation location) {
  if (code != ErrorCode::None) handleError(program, code, location);
}

void showPortProblem(Program& program) {
  const std::string& text = program.download.portProblem;
  if (text.empty()) return;
  program.screen.printAt(program.shared.screenRows - 1, 1, text.substr(0, platform::kScreenColumns));
}

void giveUpPort(Program& program, const std::string& what, const platform::SerialResult& result) {
  auto& d = program.download;
  d.port.reset();
  d.portLost = true;
  std::string device = result.device.empty() ? std::string() : " at " + result.device;
  d.portProblem = what + " " + program.port.portName + device + ": " + result.reason;
  showPortProblem(program);
}

// Opens the configured port; on failure the download is to end as after Esc.
bool openPort(Program& program, const char* what) {
  auto& d = program.download;
  platform::SerialResult result;
  if (program.serialPorts) {
    d.port = program.serialPorts->open(portNumber(program.port), baudRate(program.port), result);
  } else {
    result = {platform::SerialStatus::Error, ErrorCode::DeviceUnavailable, 0, {}, "no serial ports on this system"};
  }
  if (d.port) return true;
  giveUpPort(program, what, result);
  return false;
}

void present(Program& program, std::int64_t now) {
  program.console->present();
  program.download.lastPresentMillis = now;
  program.download.screenDirty = false;
}

void runTickIfDue(Program& program) {
  auto& d = program.download;
  const std::int64_t now = program.clock->monotonicMillis();
  if (!d.tickEnabled || now < d.nextTickMillis) return;
  // Ticks that fell due while we were busy are dropped, not queued.
  d.nextTickMillis += ((now - d.nextTickMillis) / kTickMillis + 1) * kTickMillis;
  onStatusTick(program);
  d.screenDirty = true;
}

// Blocks until the port, the keyboard, the next tick or a due redraw calls,
// then runs the handler that is due.
void waitForEvent(Program& program) {
  auto& d = program.download;
  const std::int64_t now = program.clock->monotonicMillis();
  std::int64_t deadline = d.tickEnabled ? d.nextTickMillis : now + kTickMillis;
  if (d.screenDirty) {
    if (now - d.lastPresentMillis >= kPresentIntervalMillis) {
      present(program, now);
    } else {
      deadline = std::min(deadline, d.lastPresentMillis + kPresentIntervalMillis);
    }
  }
  const platform::WaitOutcome outcome =
      program.serialPorts->waitForInput(d.port.get(), program.console->inputDescriptor(), *program.clock, deadline);
  if (outcome == platform::WaitOutcome::PortReady) {
    onSerialData(program);
    d.screenDirty = true;
  }
  runTickIfDue(program);
}

// Receptions and a tick that fell due between two steps are handled there.
void deliverWaitingEvents(Program& program) {
  auto& d = program.download;
  if (d.port && program.serialPorts->waitForInput(d.port.get(), -1, *program.clock,
                                                  program.clock->monotonicMillis()) == platform::WaitOutcome::PortReady) {
    onSerialData(program);
  }
  runTickIfDue(program);
}

// Takes every key waiting; true when one of them is Esc. Other keys are
// discarded.
bool escPressed(Program& program) {
  for (readKey(program); program.kit.keyCode != 0; readKey(program)) {
    if (program.kit.keyCode == platform::keys::Esc) return true;
  }
  return false;
}

void receiveLoop(Program& program) {
  auto& d = program.download;
  for (;;) {
    if (d.pendingBytes.size() > kChunkThreshold || d.state == DownloadState::Ended) {
      if (d.state == DownloadState::Ended) d.state = DownloadState::Done;
      writePendingChunk(program);
    }
    if (escPressed(program) || d.state == DownloadState::Done || d.portLost) return;
    waitForEvent(program);
  }
}

// The pause at the end: the tick goes on redrawing the status rows.
void pauseWithTicks(Program& program, std::int64_t millis) {
  auto& d = program.download;
  const std::int64_t end = program.clock->monotonicMillis() + millis;
  for (std::int64_t now = program.clock->monotonicMillis(); now < end; now = program.clock->monotonicMillis()) {
    present(program, now);
    program.clock->sleepMillis(std::min(end, d.tickEnabled ? d.nextTickMillis : end) - now);
    runTickIfDue(program);
  }
}

// When the download is torn down by a signal or a fatal error, what was
// received still reaches the file; no error is reported from here.
void storePendingBytesQuietly(Program& program) {
  auto& d = program.download;
  if (!d.dataFile.isOpen()) return;
  if (!d.pendingBytes.empty() && d.dataFile.write(d.pendingBytes) == ErrorCode::None) {
    d.bytesWritten += static_cast<std::int64_t>(d.pendingBytes.size());
  }
  d.pendingBytes.clear();
  (void)d.dataFile.sync();
}

struct RunningScope {
  explicit RunningScope(DownloadSessionState& state) : d(state) { d.running = true; }
  ~RunningScope() {
    d.port.reset();
    d.running = false;
    d.tickEnabled = false;
  }
  DownloadSessionState& d;
};

// Every name of the day is taken: nothing is opened; the message stays on
// the message line at the menu.
void endWithoutDataFile(Program& program) {
  pauseSeconds(program, static_cast<double>(kEndPauseMillis) / 1000);
  showTitleBanner(program);
  if (!program.naming.exhaustedMessage.empty()) showMessage(program, program.naming.exhaustedMessage);
}

void finishDataFile(Program& program) {
  auto& d = program.download;
  auto& name = program.shared.newDataFileName;
  // Before the download is reported, its data is on the disk.
  check(program, d.dataFile.sync(), kSyncDataFile);
  closeFile(program, d.dataFile, kCloseDataFile);
  if (d.bytesWritten < kSmallestKeptFile) {
    deleteFile(program, name, kDeleteDataFile);
    showMessage(program, name + " Deleted: Too short to keep");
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

void runDownloadSession(Program& program) {
  auto& d = program.download;
  showTitleBanner(program);
  d.tickEnabled = false;
  d.bytesWritten = 0;
  d.lastDataSecond = secondsClock(program) - kInitialSilenceSeconds;
  d.pendingBytes.clear();
  d.state = DownloadState::Idle;
  d.portLost = false;
  d.portProblem.clear();
  d.failuresInARow = 0;
  d.screenDirty = true;
  d.lastPresentMillis = program.clock->monotonicMillis() - kPresentIntervalMillis;
  loadPortSettings(program);
  // Linux reaches each COMn: through the platform's port map: there is no
  // port table to install.
  if (!openNewDataFile(program, d.dataFile)) {
    endWithoutDataFile(program);
    return;
  }
  RunningScope running(d);
  drawDownloadStatus(program);
  openPort(program, "Cannot open");
  d.tickEnabled = true;
  d.nextTickMillis = program.clock->monotonicMillis() + kTickMillis;
  deliverWaitingEvents(program);
  showMessage(program, "Waiting to Download Data.  Press 'ESC' to Abort.");
  deliverWaitingEvents(program);
  // Whatever came in while the port was being opened is not part of the transfer.
  d.pendingBytes.clear();

  try {
    if (!d.portLost) receiveLoop(program);
  } catch (...) {
    d.port.reset();
    storePendingBytesQuietly(program);
    throw;
  }
  // Nothing is read once the loop has ended; everything taken in is stored.
  d.port.reset();
  if (!d.pendingBytes.empty()) writePendingChunk(program);
  finishDataFile(program);
  if (d.state == DownloadState::Idle) d.state = DownloadState::Ended;
  pauseWithTicks(program, kEndPauseMillis);
  d.tickEnabled = false;
  showTitleBanner(program);
  if (!program.shared.newDataFileName.empty()) {
    showMessage(program, "   New Download File: " + program.shared.newDataFileName);
  }
  showPortProblem(program);
}

void onSerialData(Program& program) {
  auto& d = program.download;
  if (!d.port) return;
  const std::size_t before = d.pendingBytes.size();
  platform::SerialResult result = d.port->readAvailable(d.pendingBytes);
  if (!result.ok()) {
    d.pendingBytes.resize(before);  // the bytes of a failed read are lost
    if (++d.failuresInARow >= kFailuresBeforeGivingUp) {
      result.reason += ", again and again";
      giveUpPort(program, "Lost", result);
    } else {
      handleError(program, result.code, kReadSerial);
    }
  } else if (d.pendingBytes.size() == before) {
    return;  // woken with nothing to take: not a reception
  } else {
    d.failuresInARow = 0;
  }
  d.lastDataSecond = secondsClock(program);
}

void onStatusTick(Program& program) {
  auto& d = program.download;
  d.tickEnabled = false;
  const std::int64_t since = secondsClock(program) - d.lastDataSecond;
  const double limit = program.shared.silenceTimeoutSeconds;
  if (d.state == DownloadState::Idle) {
    if (static_cast<double>(since) < limit) {
      d.state = DownloadState::Active;
      showMessage(program, "Downloading...             Press 'ESC' to Abort.");
    }
  } else if (d.state == DownloadState::Active) {
    if (static_cast<double>(since) > limit) {
      d.state = DownloadState::Ended;
      showMessage(program, "Download End");
    }
  }
  drawDownloadStatus(program);
  d.tickEnabled = true;
}

void writePendingChunk(Program& program) {
  auto& d = program.download;
  std::string chunk;
  chunk.swap(d.pendingBytes);
  d.bytesWritten += static_cast<std::int64_t>(chunk.size());
  d.tickEnabled = false;
  // Each chunk goes on to the kernel at once: a crash loses nothing received.
  if (writeFile(program, d.dataFile, chunk, kWriteChunk)) check(program, d.dataFile.flush(), kWriteChunk);
  program.screen.printAt(4, 49, platform::numberText(static_cast<double>(d.bytesWritten)));
  d.tickEnabled = true;
}

void drawDownloadStatus(Program& program) {
  auto& screen = program.screen;
  auto& d = program.download;
  screen.printAt(2, 1, portOpenString(program.port));
  screen.printAt(3, 1, "Time");
  screen.printAt(3, 11, "Status");
  screen.printAt(3, 22, "Port");
  screen.printAt(3, 28, "Baud");
  screen.printAt(3, 36, "File Name");
  screen.printAt(3, 49, "Length");
  screen.printAt(4, 1, platform::timeText(program.clock->localNow()));
  screen.printAt(4, 11, downloadStatusText(d.state));
  screen.printAt(4, 22, program.port.portName);
  screen.printAt(4, 28, program.port.baudText);
  screen.printAt(4, 36, program.shared.newDataFileName);
}

void reopenSerialPort(Program& program) {
  auto& d = program.download;
  if (!d.running) return;
  d.tickEnabled = false;
  d.port.reset();
  openPort(program, "Lost");
  d.tickEnabled = true;
}

}  // namespace torvix
