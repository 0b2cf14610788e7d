#pragma once
// The one error handler of the program. Every failing operation reports its
// ErrorCode here; the handler either lets work go on with the next step
// (handleError returns) or prints its message and ends the program by
// throwing FatalEnd. The files still open are flushed and closed on the way
// out: by their owners as the stack unwinds, and by main.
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

struct ErrorHandlerState {
  bool handling = false;  // a failure is being handled right now
  // Closes the serial port and opens it again; installed by the download
  // while it runs (see SerialReopenHook), empty otherwise.
  std::function<void()> reopenSerialPort;
  // Failures that cost the file being decoded its complete result (see
  // reportFileFailure); the caller that decodes a file resets it.
  int fileFailures = 0;
  std::string lastFileFailure;
  // Where failure lines go instead of the screen: set by the headless
  // decoder (standard error); empty when they are shown on the screen.
  std::function<void(const std::string&)> failureSink;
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

void handleError(CoreState& core, ErrorCode code, ErrorLocation location);
// The decoder's checksum codes 100 to 102; returns to the caller.
void raiseProgramError(CoreState& core, ErrorCode code, ErrorLocation location = ErrorLocation::Unspecified);
// Reports `code` unless it is None; true when there was no failure.
inline bool reportFailure(CoreState& core, ErrorCode code, ErrorLocation location) {
  if (code == ErrorCode::None) return true;
  handleError(core, code, location);
  return false;
}

// Counts a failure of the file being decoded and tells the user: each line
// of `lines` ('\n' between them) on its own screen line, or to the failure
// sink when one is installed.
// A notice (counted = false) uses the same way without being counted.
void reportFileFailure(CoreState& core, const std::string& lines, bool counted = true);
// "Cannot create NAME: why" for an output that could not be made.
std::string cannotCreateText(std::string_view name, ErrorCode code);

// The message of a fatal code, or empty when the code lets work go on.
std::string fatalMessage(ErrorCode code);

// Whether handleError ends the program on `code` (it lets the rest go on).
bool endsTheProgram(ErrorCode code);

}  // namespace torvix
