/*
 * Decides what follows an error: handleError either deals with it and returns, so that the caller
 * carries on, or writes a message and ends the program by throwing FatalEnd. The busy flag in
 * program.errors marks that handling is under way, and an error raised meanwhile goes straight to
 * the end.
 */
#include "shell/errors.h"

#include "download/download_session.h"
#include "shell/program.h"

namespace torvix {

namespace {

// Clears the handler's busy flag however the handler is left.
struct HandlingScope {
  explicit HandlingScope(ErrorHandlerState& state) : state_(state) { state_.handling = true; }
  // Runs on a return and when FatalEnd unwinds the stack, so the flag cannot stay set and make a
  // later error look nested.
  ~HandlingScope() { state_.handling = false; }
  ErrorHandlerState& state_;
};

// Files are closed before the throw, so this does not depend on who catches it. The exception
// carries the error's number.
[[noreturn]] void fatalEnd(Program& program, ErrorCode code) {
  program.files.closeAll();
  throw FatalEnd{errorNumber(code)};
}

void writeFatalMessage(Program& program, const std::string& message) {
  program.screen.setColours(platform::kLightGrey, platform::kBlack);
  program.screen.printAt(program.shared.screenRows - 1, 1, message);
}

void writeLocationReport(Program& program, ErrorCode code, ErrorLocation location) {
  auto& screen = program.screen;
  screen.setColours(platform::kLightGrey, platform::kBlack);
  screen.locate(14, 2);
  screen.print("Pgrm-cntr :");
  screen.printNumber(location);
  screen.nextZone();
  screen.printNumber(errorNumber(code));
  screen.lineEnd();
}

}  // namespace

// An empty result means the code has no text of its own; handleError then reports the location and
// number instead.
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

void handleError(Program& program, ErrorCode code, ErrorLocation location) {
  if (program.errors.handling) {
    // A failure inside the handler is not handled again: one line, then the end.
    writeLocationReport(program, code, location);
    fatalEnd(program, code);
  }
  // Set up only after the test above: a nested call never owns the flag, which is cleared when the
  // outer call is left.
  HandlingScope scope(program.errors);
  switch (code) {
    case ErrorCode::NumericOverflow:
      // Nothing is printed or changed; the caller simply goes on.
      return;
    case ErrorCode::FileNotFound:
      // The flag is the only trace of a missing file, so code that opens one has to look at it
      // after the handler returns.
      program.shared.fileFound = false;
      return;
    case ErrorCode::DeviceIoError:
    case ErrorCode::DeviceTimeout:
    case ErrorCode::DeviceFault:
    case ErrorCode::ReceiveBufferOverflow:
      // Runs with the busy flag set, so an error raised here through handleError ends the program
      // instead of starting another reopening.
      reopenSerialPort(program);
      return;
    case ErrorCode::BadLineChecksum:
      program.screen.printLine("ERROR - Bad Line CRC");
      return;
    case ErrorCode::BadFlightHeaderChecksum:
      program.screen.printLine("ERROR - Bad Flight Header CRC");
      return;
    case ErrorCode::BadRecordChecksum:
      program.screen.printLine("ERROR - Bad Record CRC");
      return;
    default:
      break;
  }
  // Reached only by codes without a case above, and both branches lead to fatalEnd.
  if (std::string message = fatalMessage(code); !message.empty()) {
    writeFatalMessage(program, message);
  } else {
    writeLocationReport(program, code, location);
  }
  fatalEnd(program, code);
}

void raiseProgramError(Program& program, ErrorCode code, ErrorLocation location) {
  // May return, as handleError does for the errors it deals with, so callers must be ready to
  // continue.
  handleError(program, code, location);
}

}  // namespace torvix
