#pragma once
// The one error handler of the program. Every failing operation reports its
// ErrorCode here; the handler either lets work go on with the next step
// (handleError returns) or prints its message and ends the program by
// throwing FatalEnd, which main catches after the files are closed.
#include <string>

#include "platform/error_code.h"

namespace torvix {

struct Program;

// Ends the program: thrown only by the error handler (and by the terminal on
// SIGINT, SIGTERM or SIGHUP). Not a std::exception, so that no generic catch
// swallows it.
struct FatalEnd {
  int code = 0;
};

// Where a failing step lies, shown only in the catch-all report. Numbers by
// subsystem: shell 1000s, download 2000s, decoder 3000s, output 4000s.
using ErrorLocation = int;

void handleError(Program& program, ErrorCode code, ErrorLocation location);
// The decoder's checksum codes 100 to 102; returns to the caller.
void raiseProgramError(Program& program, ErrorCode code, ErrorLocation location = 0);

// The message of a fatal code, or empty when the code lets work go on.
std::string fatalMessage(ErrorCode code);

}  // namespace torvix
