#include "core/errors.h"

#include "core/core_state.h"

namespace torvix {

namespace {

// Clears the handler's busy flag however the handler is left.
struct HandlingScope {
  explicit HandlingScope(ErrorHandlerState& state) : state_(state) { state_.handling = true; }
  ~HandlingScope() { state_.handling = false; }
  ErrorHandlerState& state_;
};

[[noreturn]] void fatalEnd(ErrorCode code) { throw FatalEnd{errorNumber(code)}; }

// Ends the line being written (a flight line with its progress, say), so
// that a copy of the screen keeps it as a finished line before the message
// that says why it stops there. The screen itself does not change.
void finishLineInProgress(CoreState& core) {
  if (core.screen.cursorColumn() > 1) core.screen.lineEnd();
}

void writeFatalMessage(CoreState& core, const std::string& message) {
  finishLineInProgress(core);
  core.screen.setColours(platform::kLightGrey, platform::kBlack);
  core.screen.printAt(core.shared.screenRows - 1, 1, message);
}

void writeLocationReport(CoreState& core, ErrorCode code, ErrorLocation location) {
  finishLineInProgress(core);
  auto& screen = core.screen;
  screen.setColours(platform::kLightGrey, platform::kBlack);
  screen.locate(14, 2);
  screen.print("Pgrm-cntr :");
  screen.printNumber(locationNumber(location));
  screen.nextZone();
  screen.printNumber(errorNumber(code));
  screen.lineEnd();
}

// What a code that lets work go on does before the work goes on; which
// codes those are is endsTheProgram's to say.
void actOnContinuingCode(CoreState& core, ErrorCode code) {
  switch (code) {
    case ErrorCode::FileNotFound:
      core.shared.fileFound = false;
      break;
    case ErrorCode::DeviceIoError:
    case ErrorCode::DeviceTimeout:
    case ErrorCode::DeviceFault:
    case ErrorCode::ReceiveBufferOverflow:
      if (core.errors.reopenSerialPort) core.errors.reopenSerialPort();
      break;
    case ErrorCode::BadLineChecksum:
      core.screen.printLine("ERROR - Bad Line CRC");
      break;
    case ErrorCode::BadFlightHeaderChecksum:
      core.screen.printLine("ERROR - Bad Flight Header CRC");
      break;
    case ErrorCode::BadRecordChecksum:
      core.screen.printLine("ERROR - Bad Record CRC");
      break;
    default:  // NumericOverflow: nothing to do
      break;
  }
}

}  // namespace

std::string fatalMessage(ErrorCode code) {
  switch (code) {
    case ErrorCode::DiskFull: return "Disk full -Program Interrupted";
    case ErrorCode::ReadPastEnd: return "Read file past end -Program Interrupted";
    case ErrorCode::BadFileName: return "Bad file name -Program Interrupted";
    case ErrorCode::TooManyFiles: return "Too many files -Program Interrupted";
    case ErrorCode::WriteProtected: return "Disk Write protected -Program Interrupted";
    case ErrorCode::DriveNotReady: return "Drive not ready -Program Interrupted";
    case ErrorCode::DiskMediaError: return "Disk media error -Program Interrupted";
    case ErrorCode::PathNotFound: return "Disk path not found -Program Interrupted";
    default: return {};
  }
}

bool endsTheProgram(ErrorCode code) {
  switch (code) {
    // The codes after which work goes on; handleError returns from these
    // alone.
    case ErrorCode::NumericOverflow:
    case ErrorCode::FileNotFound:
    case ErrorCode::DeviceIoError:
    case ErrorCode::DeviceTimeout:
    case ErrorCode::DeviceFault:
    case ErrorCode::ReceiveBufferOverflow:
    case ErrorCode::BadLineChecksum:
    case ErrorCode::BadFlightHeaderChecksum:
    case ErrorCode::BadRecordChecksum:
      return false;
    default:
      return true;
  }
}

void handleError(CoreState& core, ErrorCode code, ErrorLocation location) {
  if (core.errors.handling) {
    // A failure inside the handler is not handled again: one line, then the end.
    writeLocationReport(core, code, location);
    fatalEnd(code);
  }
  HandlingScope scope(core.errors);
  if (!endsTheProgram(code)) {
    actOnContinuingCode(core, code);
    return;
  }
  if (std::string message = fatalMessage(code); !message.empty()) {
    writeFatalMessage(core, message);
  } else {
    writeLocationReport(core, code, location);
  }
  fatalEnd(code);
}

void raiseProgramError(CoreState& core, ErrorCode code, ErrorLocation location) {
  handleError(core, code, location);
}

void reportFileFailure(CoreState& core, const std::string& lines, bool counted) {
  if (counted) {
    ++core.errors.fileFailures;
    core.errors.lastFileFailure = lines.substr(0, lines.find('\n'));
  }
  std::string_view rest = lines;
  for (;;) {
    const std::size_t end = rest.find('\n');
    const std::string line(rest.substr(0, end));
    if (core.errors.failureSink) {
      core.errors.failureSink(line);
    } else {
      core.screen.printLine(line);
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
}

std::string cannotCreateText(std::string_view name, ErrorCode code) {
  return "Cannot create " + std::string(name) + ": " + errorCodeText(code);
}

}  // namespace torvix
