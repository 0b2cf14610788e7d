#pragma once
// The one error handler of the program. Every failing operation reports its
// ErrorCode here; the handler either lets work go on with the next step
// (handleError returns) or has its view show the message and ends the
// program by throwing FatalEnd. The files still open are flushed and closed
// on the way out: by their owners as the stack unwinds, and by main.
//
// The handler decides and counts; it draws nothing. What it finds goes to a
// FailureView: the screen of the menu, torvix-decode's streams, or a
// collector that keeps a failure's reason as a value.
#include <functional>
#include <string>
#include <string_view>

#include "core/error_location.h"
#include "platform/error_code.h"

namespace torvix {

struct CoreState;

// Ends the program: thrown only by the error handler. Not a std::exception,
// so that no generic catch swallows it.
struct FatalEnd {
  int code = 0;
};

// Where the handler's findings go.
class FailureView {
 public:
  virtual ~FailureView() = default;
  // A failure that ends the program, told just before FatalEnd is thrown:
  // `message` is the code's line of the error table, or empty when the
  // program counter and the code are shown instead.
  virtual void fatalFailure(ErrorCode code, ErrorLocation location, std::string_view message) = 0;
  // A failure of the file being decoded (counted) or a notice (not
  // counted): its lines, '\n' between them.
  virtual void fileFailure(std::string_view lines, bool counted) = 0;
};

struct ErrorHandlerState {
  bool handling = false;  // a failure is being handled right now
  // Closes the serial port and opens it again; installed by the download
  // while it runs (see SerialReopenHook), empty otherwise.
  std::function<void()> reopenSerialPort;
  // Failures that cost the file being decoded its complete result (see
  // reportFileFailure); the decoding of a file resets it.
  int fileFailures = 0;
  std::string lastFileFailure;
  // Set before a file is looked for and cleared by the handler when it is
  // missing (see probeFile).
  bool fileFound = false;
  // Where failures are shown; none: they are only counted.
  FailureView* view = nullptr;
};

// Installs the serial reopen hook for the lifetime of the object.
class SerialReopenHook {
 public:
  SerialReopenHook(ErrorHandlerState& errors, std::function<void()> reopen) : errors_(errors) {
    errors_.reopenSerialPort = std::move(reopen);
  }
  ~SerialReopenHook() { errors_.reopenSerialPort = nullptr; }
  SerialReopenHook(const SerialReopenHook&) = delete;
  SerialReopenHook& operator=(const SerialReopenHook&) = delete;

 private:
  ErrorHandlerState& errors_;
};

// Shows the handler's findings in `view` for the lifetime of the object
// (a decoding's own view while it runs), then the one before again.
class FailureViewScope {
 public:
  FailureViewScope(ErrorHandlerState& errors, FailureView& view) : errors_(errors), before_(errors.view) {
    errors_.view = &view;
  }
  ~FailureViewScope() { errors_.view = before_; }
  FailureViewScope(const FailureViewScope&) = delete;
  FailureViewScope& operator=(const FailureViewScope&) = delete;

 private:
  ErrorHandlerState& errors_;
  FailureView* before_;
};

void handleError(ErrorHandlerState& errors, ErrorCode code, ErrorLocation location);
void handleError(CoreState& core, ErrorCode code, ErrorLocation location);
// Reports `code` unless it is None; true when there was no failure.
inline bool reportFailure(ErrorHandlerState& errors, ErrorCode code, ErrorLocation location) {
  if (code == ErrorCode::None) return true;
  handleError(errors, code, location);
  return false;
}
bool reportFailure(CoreState& core, ErrorCode code, ErrorLocation location);

// A file's decoding begins: none of its failures counted yet.
inline void beginFileFailures(ErrorHandlerState& errors) {
  errors.fileFailures = 0;
  errors.lastFileFailure.clear();
}

// Counts a failure of the file being decoded and tells the view: the lines
// of `lines` ('\n' between them). A notice (counted = false) goes the same
// way without being counted.
void reportFileFailure(ErrorHandlerState& errors, const std::string& lines, bool counted = true);
void reportFileFailure(CoreState& core, const std::string& lines, bool counted = true);
// "Cannot create NAME: why" for an output that could not be made.
std::string cannotCreateText(std::string_view name, ErrorCode code);

// The message of a fatal code, or empty when the code lets work go on.
std::string fatalMessage(ErrorCode code);

// The line shown for a checksum failure of the data file (the codes 100 to
// 102, after which decoding goes on): "ERROR - Bad Line CRC" and its kin.
std::string_view checksumFailureLine(ErrorCode code);

// Whether handleError ends the program on `code` (it lets the rest go on).
constexpr bool endsTheProgram(ErrorCode code) {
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

}  // namespace torvix
