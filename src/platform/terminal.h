#pragma once
// The terminal backend: draws the screen grid with ncursesw and reads the
// keyboard. One object owns the terminal's set-up and tear-down; the flag the
// signal handlers set (platform/signals.h) becomes TerminationRequested at
// the next draw or wait.
#include <array>
#include <cstdint>
#include <cwchar>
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
  // Ends curses mode and restores the terminal; harmless when done already.
  void restore();

  std::uint16_t readKey() override;
  std::uint16_t waitKey() override;
  void present() override;
  int inputDescriptor() const override { return 0; }

  void screenChanged() override;

  // True when the terminal can show UTF-8 (else box characters are ASCII).
  bool unicode() const { return unicode_; }
  // The terminal's width in columns (at the end of curses mode, the last one seen).
  int columns() const;

 private:
  void draw();
  void drawTooSmall();
  bool tooSmall() const;
  void checkSignal();
  std::uint16_t translate(int status, unsigned key);
  std::uint16_t escOrAltChord();
  std::uint16_t keyFrom(int status, wint_t key);
  short pairFor(std::uint8_t fg, std::uint8_t bg);

  Screen* screen_ = nullptr;
  bool active_ = false;
  int columnsAtEnd_ = kScreenColumns;
  bool unicode_ = true;
  bool colours_ = false;
  std::int64_t lastDrawMillis_ = 0;
  std::array<Cell, kScreenColumns * kScreenRows> drawn_{};
  bool drawnValid_ = false;
  std::array<short, 64> pairs_{};
  short nextPair_ = 1;
};

// Why the terminal type named by TERM (null when unset) cannot show the
// program's screen, as one line with a way out; empty when it can.
std::string terminalTypeProblem(const char* term);

// Why standard input or output is no terminal the screen can be drawn on
// and read from (redirected from or to a file or a pipe), as one line;
// empty when both are terminals.
std::string terminalStreamsProblem();

}  // namespace torvix::platform
