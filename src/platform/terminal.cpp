/*
 * Shows the screen grid through ncursesw and turns its input into the program's key codes. draw()
 * sends only the cells that differ from drawn_, the copy of what was last shown; clearing
 * drawnValid_ forces a full repaint, as after a resize. readKey() polls and waitKey() blocks in
 * short slices, and both pass input through keyFrom(), which also handles a window that is too
 * small. The constructor enters full-screen mode and restore() leaves it, after which active_
 * keeps the other methods from drawing or reading.
 */
#include "platform/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal_common.h"

namespace torvix::platform {

namespace {

// DOS colour numbers (blue, green, cyan, red, ...) to curses colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

// The coarse clock is only as fine as the kernel tick, which is enough for pacing draws and cheap
// to ask often. 12 s and 345,678,901 ns give 12345.
std::int64_t drawClockMillis() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

struct Terminal::Native {
  bool colours = false;
  // Indexed by foreground * 8 + background; 0 means not set up yet, since curses reserves pair 0
  // for the default colours.
  std::array<short, 64> pairs{};
  short nextPair = 1;

  // Sets up a pair on first use. Foreground 7 on background 1 is entry 57. Only the low three bits
  // count here; draw() shows the bright bit as bold. Once the terminal's pairs run out, new
  // combinations get pair 0.
  short pairFor(std::uint8_t fg, std::uint8_t bg) {
    if (!colours) return 0;
    const int key = (fg & 7) * 8 + (bg & 7);
    if (pairs[key] == 0 && nextPair < COLOR_PAIRS) {
      init_pair(nextPair, kCursesColour[fg & 7], kCursesColour[bg & 7]);
      pairs[key] = nextPair++;
    }
    return pairs[key];
  }
};

Terminal::Terminal() : native_(std::make_unique<Native>()) {
  // Must come before nl_langinfo and initscr, which both depend on the locale in force.
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  unicode_ = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  initscr();
  active_ = true;
  // Milliseconds curses waits after an Esc for the rest of a key sequence; its usual default of a
  // second would make a lone Esc feel stuck.
  set_escdelay(25);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  curs_set(0);
  if (has_colors()) {
    start_color();
    native_->colours = true;
  }
}

Terminal::~Terminal() { restore(); }

void Terminal::restore() {
  if (!active_) return;
  // Kept for columns(), which answers from it once active_ is false.
  columnsAtEnd_ = COLS;
  active_ = false;
  curs_set(1);
  endwin();
}

bool Terminal::tooSmall() const { return tooSmallForScreen(COLS, LINES); }

void Terminal::drawTooSmall() {
  erase();
  const std::vector<std::string> lines = tooSmallLines(COLS, LINES);
  for (std::size_t i = 0; i < lines.size(); ++i) mvaddstr(static_cast<int>(i), 0, lines[i].c_str());
  refresh();
  // The message has overwritten the grid, so the next normal draw must repaint it all.
  drawnValid_ = false;
}

void Terminal::draw() {
  // Noted even when nothing gets drawn, so screenChanged() measures its interval from the last
  // attempt.
  lastDrawMillis_ = drawClockMillis();
  if (!active_ || !screen_) return;
  if (tooSmall()) {
    drawTooSmall();
    return;
  }
  // A window with the working rows but not the full height gets the working rows only.
  const int rows = LINES >= kScreenRows ? kScreenRows : kWorkingRows;
  bool any = false;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      const Cell& cell = screen_->cell(r, c);
      // Screen rows and columns count from 1, the array and curses from 0: row 2, column 5 is
      // entry kScreenColumns + 4.
      Cell& seen = drawn_[(r - 1) * kScreenColumns + (c - 1)];
      if (drawnValid_ && seen == cell) continue;
      seen = cell;
      any = true;
      attr_t attrs = (cell.fg & 8) ? A_BOLD : A_NORMAL;
      // Without colours, reverse video is what still sets off a non-black background, such as a
      // highlighted bar.
      if (!native_->colours && cell.bg != kBlack) attrs |= A_REVERSE;
      short pair = native_->pairFor(cell.fg, cell.bg);
      wchar_t text[2] = {0, 0};
      if (unicode_) {
        text[0] = static_cast<wchar_t>(cp437ToUnicode(cell.ch));
      } else {
        text[0] = static_cast<wchar_t>(cp437ToAscii(cell.ch));
      }
      cchar_t shown;
      setcchar(&shown, text, attrs, pair, nullptr);
      mvadd_wch(r - 1, c - 1, &shown);
    }
  }
  drawnValid_ = true;
  if (any) refresh();
}

namespace {

// The status has to be looked at first: OK means a character and KEY_CODE_YES a curses key code,
// and the two number ranges overlap. Characters of 256 and above, and 0, become Unknown.
std::uint16_t translate(int status, unsigned key) {
  if (status == OK) {
    switch (key) {
      case '\r':
      case '\n': return keys::Enter;
      // Terminals differ in which of these two the Backspace key sends.
      case 127:
      case 8: return keys::Backspace;
      default: return key > 0 && key < 256 ? static_cast<std::uint16_t>(key) : keys::Unknown;
    }
  }
  switch (key) {
    case KEY_UP: return keys::Up;
    case KEY_DOWN: return keys::Down;
    case KEY_LEFT: return keys::Left;
    case KEY_RIGHT: return keys::Right;
    case KEY_HOME: return keys::Home;
    case KEY_END: return keys::End;
    case KEY_PPAGE: return keys::PageUp;
    case KEY_NPAGE: return keys::PageDown;
    case KEY_BTAB: return keys::ShiftTab;
    case KEY_IC: return keys::Insert;
    case KEY_DC: return keys::Delete;
    case KEY_ENTER: return keys::Enter;
    case KEY_BACKSPACE: return keys::Backspace;
    case KEY_F(11): return keys::F11;
    case KEY_F(12): return keys::F12;
    default:
      // Relies on keys::F1 to F10 being consecutive: KEY_F(3) becomes keys::F1 + 2.
      if (key >= static_cast<unsigned>(KEY_F(1)) && key <= static_cast<unsigned>(KEY_F(10)))
        return static_cast<std::uint16_t>(keys::F1 + (key - KEY_F(1)));
      return keys::Unknown;
  }
}

// A terminal sends Alt with a key as Esc and the key at once; curses has
// already waited its short escape delay, so the key is either waiting now or
// the Esc was pressed alone.
std::uint16_t escOrAltChord() {
  // This mode stays set on return; readKey() and waitKey() each set their own before reading.
  nodelay(stdscr, TRUE);
  wint_t next = 0;
  const int status = wget_wch(stdscr, &next);
  if (status == ERR) return keys::Esc;
  if (status == OK && next != 27) return keys::altChord(static_cast<unsigned>(next));
  // A second Esc or a function key is a key of its own.
  if (status == KEY_CODE_YES) {
    // Key codes and characters go back by different calls, so that the next read reports the same
    // status for them.
    ungetch(static_cast<int>(next));
  } else {
    unget_wch(static_cast<wchar_t>(next));
  }
  return keys::Esc;
}

// On a window that is too small, Esc throws LeaveRequested and other keys become None, which makes
// both callers read on.
std::uint16_t keyFrom(int status, wint_t key) {
  std::uint16_t code = status == OK && key == 27 ? escOrAltChord() : translate(status, static_cast<unsigned>(key));
  return tooSmallForScreen(COLS, LINES) ? keyOnTooSmallScreen(code) : code;
}

}  // namespace

Waitable Terminal::inputWaitable() const { return {STDIN_FILENO}; }

int Terminal::columns() const { return active_ ? COLS : columnsAtEnd_; }

std::uint16_t Terminal::readKey() {
  checkSignal();
  if (!active_) return keys::None;
  nodelay(stdscr, TRUE);
  for (;;) {
    wint_t key = 0;
    int status = wget_wch(stdscr, &key);
    if (status == ERR) return keys::None;
    if (status == KEY_CODE_YES && key == KEY_RESIZE) {
      // curses has already updated LINES and COLS, so this draw uses the new size.
      drawnValid_ = false;
      draw();
      continue;
    }
    if (std::uint16_t code = keyFrom(status, key); code != keys::None) return code;
  }
}

std::uint16_t Terminal::waitKey() {
  // Shows changes that screenChanged() held back before the program blocks.
  draw();
  if (!active_) throw TerminationRequested{SIGHUP};
  for (;;) {
    checkSignal();
    // Set on each pass, because an Alt chord dropped on a window that is too small leaves no-delay
    // mode on, and the loop would then spin.
    timeout(kWaitSliceMillis);
    wint_t key = 0;
    int status = wget_wch(stdscr, &key);
    if (status == ERR) {
      // A hang-up leaves nothing to read from: end instead of spinning.
      if (!isatty(0)) throw TerminationRequested{SIGHUP};
      continue;
    }
    if (status == KEY_CODE_YES && key == KEY_RESIZE) {
      clear();
      drawnValid_ = false;
      draw();
      continue;
    }
    if (std::uint16_t code = keyFrom(status, key); code != keys::None) return code;
  }
}

}  // namespace torvix::platform
