#pragma once
// The signals that ask the program to end (SIGINT, SIGTERM, SIGHUP): their
// handlers only set a flag, and the program ends at a point of its own
// choosing, where it can unwind: the terminal at its next draw or wait, the
// decoder between flights and between the pieces of a long step.

namespace torvix::platform {

// Thrown when SIGINT, SIGTERM or SIGHUP asked the program to end (or the
// terminal went away): the program unwinds to main, which closes its files
// (and restores the terminal).
struct TerminationRequested {
  int signal = 0;
};

// Installs handlers for SIGINT, SIGTERM and SIGHUP that only set a flag;
// a signal the program was started with ignored (nohup) stays ignored. No
// SA_RESTART: a blocked wait for a key returns and the flag is seen.
void installTerminationHandlers();
// The signal that asked the program to end, or 0.
int terminationSignal();
// Throws TerminationRequested once a signal asked the program to end.
void stopIfTerminationRequested();

// A write to a pipe nobody reads then fails (EPIPE) instead of ending the
// program with SIGPIPE.
void ignoreBrokenPipe();

}  // namespace torvix::platform
