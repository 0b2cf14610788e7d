#pragma once
// The terminal backend: draws the screen grid and reads the keyboard, with
// ncursesw (terminal.cpp) or on the Windows console (win/terminal.cpp).
// One object owns the terminal's set-up and tear-down; the flag the signal
// handlers set (platform/signals.h) becomes TerminationRequested at the next
// draw or wait.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/screen.h"
#include "platform/signals.h"

namespace torvix::platform {

// Thrown when the user pressed Esc on the "terminal too small" screen: the
// program ends as from the main menu.
struct LeaveRequested {};

class Terminal : public Console, public ScreenObserver {
 public:
  Terminal();
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void attach(Screen& screen);
  // Ends the full-screen mode and restores the terminal as it was found;
  // harmless when done already.
  void restore();

  std::uint16_t readKey() override;
  std::uint16_t waitKey() override;
  void present() override;
  Waitable inputWaitable() const override;

  void screenChanged() override;

  // True when the terminal can show UTF-8 (else box characters are ASCII).
  bool unicode() const { return unicode_; }
  // The terminal's width in columns (after restore(), the last one seen).
  int columns() const;

 private:
  struct Native;  // what only one system's backend keeps: curses colour pairs, console handles

  void draw();
  void drawTooSmall();
  bool tooSmall() const;
  void checkSignal();

  Screen* screen_ = nullptr;
  bool active_ = false;
  int columnsAtEnd_ = kScreenColumns;
  bool unicode_ = true;
  std::int64_t lastDrawMillis_ = 0;
  std::array<Cell, kScreenColumns * kScreenRows> drawn_{};
  bool drawnValid_ = false;
  std::unique_ptr<Native> native_;
};

// Why the terminal type named by TERM (null when unset) cannot show the
// program's screen, as one line with a way out; empty when it can.
std::string terminalTypeProblem(const char* term);

// Why standard input or output is no terminal the screen can be drawn on
// and read from (redirected from or to a file or a pipe), as one line;
// empty when both are terminals.
std::string terminalStreamsProblem();
// The line terminalStreamsProblem gives for what it found (both systems).
std::string streamsProblemText(bool inputIsTerminal, bool outputIsTerminal);

}  // namespace torvix::platform
