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

[[noreturn]] void fatalEnd(ErrorHandlerState& errors, ErrorCode code, ErrorLocation location,
                           std::string_view message) {
  if (errors.view != nullptr) errors.view->fatalFailure(code, location, message);
  throw FatalEnd{errorNumber(code)};
}

// What a code that lets work go on does before the work goes on; which
// codes those are is endsTheProgram's to say. The checksum codes are the
// decoder's to tell (checksumFailureLine); a numeric overflow leaves the
// field as it was.
void actOnContinuingCode(ErrorHandlerState& errors, ErrorCode code) {
  switch (code) {
    case ErrorCode::FileNotFound:
      errors.fileFound = false;
      break;
    case ErrorCode::DeviceIoError:
    case ErrorCode::DeviceTimeout:
    case ErrorCode::DeviceFault:
    case ErrorCode::ReceiveBufferOverflow:
      if (errors.reopenSerialPort) errors.reopenSerialPort();
      break;
    default:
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

std::string_view checksumFailureLine(ErrorCode code) {
  switch (code) {
    case ErrorCode::BadLineChecksum: return "ERROR - Bad Line CRC";
    case ErrorCode::BadFlightHeaderChecksum: return "ERROR - Bad Flight Header CRC";
    case ErrorCode::BadRecordChecksum: return "ERROR - Bad Record CRC";
    default: return {};
  }
}

void handleError(ErrorHandlerState& errors, ErrorCode code, ErrorLocation location) {
  // A failure inside the handler is not handled again: one line, then the end.
  if (errors.handling) fatalEnd(errors, code, location, {});
  HandlingScope scope(errors);
  if (!endsTheProgram(code)) {
    actOnContinuingCode(errors, code);
    return;
  }
  fatalEnd(errors, code, location, fatalMessage(code));
}

void handleError(CoreState& core, ErrorCode code, ErrorLocation location) { handleError(core.errors, code, location); }

bool reportFailure(CoreState& core, ErrorCode code, ErrorLocation location) {
  return reportFailure(core.errors, code, location);
}

void reportFileFailure(ErrorHandlerState& errors, const std::string& lines, bool counted) {
  if (counted) {
    ++errors.fileFailures;
    errors.lastFileFailure = lines.substr(0, lines.find('\n'));
  }
  if (errors.view != nullptr) errors.view->fileFailure(lines, counted);
}

void reportFileFailure(CoreState& core, const std::string& lines, bool counted) {
  reportFileFailure(core.errors, lines, counted);
}

std::string cannotCreateText(std::string_view name, ErrorCode code) {
  return "Cannot create " + std::string(name) + ": " + errorCodeText(code);
}

}  // namespace torvix
