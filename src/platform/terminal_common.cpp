/*
 * Holds the parts of the terminal that do not depend on the system: linking it to a Screen, pacing
 * the draws, and the texts for a small window or redirected streams. The Screen reports changes to
 * screenChanged(), which calls the backend's draw() when enough time has passed.
 */
#include "platform/terminal_common.h"

#include <algorithm>

#include "platform/terminal.h"

namespace torvix::platform {

// Keeps a plain pointer, so the screen must outlive its use here. The first draw repaints
// everything.
void Terminal::attach(Screen& screen) {
  screen_ = &screen;
  screen.setObserver(this);
  drawnValid_ = false;
}

void Terminal::checkSignal() { stopIfTerminationRequested(); }

// Drawn at a bounded rate: a decode changes the screen far more often than
// anyone can see.
void Terminal::screenChanged() {
  // Checked before the interval, so a signal is noticed even when no draw is due.
  checkSignal();
  // After a draw at 1000 ms, a change at 1020 is held back and one at 1033 is drawn.
  if (drawClockMillis() - lastDrawMillis_ >= kDrawIntervalMillis) draw();
}

void Terminal::present() { draw(); }

std::vector<std::string> tooSmallLines(int columns, int rows) {
  const std::string message = "Torvix needs a terminal of at least " + std::to_string(kScreenColumns) +
                              " columns and " + std::to_string(kWorkingRows) + " rows (this one has " +
                              std::to_string(columns) + " x " + std::to_string(rows) +
                              "). Please enlarge it, or press Esc or Ctrl-C to leave.";
  // The width is raised to at least 1, so the folding is never asked for a width of zero.
  std::vector<std::string> lines = foldToWidth(message, static_cast<std::size_t>(std::max(columns, 1)));
  // Five folded lines on a window of three rows keep the first three.
  if (static_cast<int>(lines.size()) > rows) lines.resize(static_cast<std::size_t>(std::max(rows, 0)));
  return lines;
}

std::uint16_t keyOnTooSmallScreen(std::uint16_t code) {
  if (code == keys::Esc) throw LeaveRequested{};
  return keys::None;
}

std::string streamsProblemText(bool inputIsTerminal, bool outputIsTerminal) {
  if (inputIsTerminal && outputIsTerminal) return {};
  const char* which = !inputIsTerminal && !outputIsTerminal ? "standard input and output are"
                      : !inputIsTerminal                    ? "standard input is"
                                                            : "standard output is";
  return std::string("torvix: ") + which + " not a terminal; start torvix in a terminal (torvix-decode decodes without one).";
}

}  // namespace torvix::platform
