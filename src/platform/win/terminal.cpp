// The terminal backend on the Windows console: the screen grid drawn as
// cells with WriteConsoleOutputW (code page 437 glyphs as Unicode, so the
// console's code page does not matter), keys read with ReadConsoleInputW.
//
// The screen is drawn in the console's own buffer, at the top left of its
// window, and what the window showed before is saved and put back at the end.
// A second screen buffer would be simpler, but switching back to the first
// one does not repaint it on every console (it does not under Wine), and
// shrinking the buffer to 80x25 fails while the window is larger.
#include "platform/terminal.h"

#include <windows.h>

#include <algorithm>
#include <csignal>
#include <vector>

#include "platform/console_key_event.h"
#include "platform/cp437.h"
#include "platform/terminal_common.h"

namespace torvix::platform {

namespace {

constexpr WORD kBlankAttributes = kLightGrey;  // light grey on black
// Reads and writes of console cells are kept below the console's 64 KB
// buffer limit: strips of whole rows of at most this many cells.
constexpr int kCellsPerStrip = 8000;

// The cell's colours as console attributes: the console numbers its colours
// as the PC does (blue 1, green 2, red 4, bright 8). As on the terminal, the
// background is one of the eight dark colours.
WORD attributesOf(const Cell& cell) { return static_cast<WORD>((cell.fg & 15) | ((cell.bg & 7) << 4)); }

struct Window {
  SHORT left = 0;
  SHORT top = 0;
  int columns = 0;
  int rows = 0;
  bool operator==(const Window&) const = default;
};

Window windowOf(const CONSOLE_SCREEN_BUFFER_INFO& info) {
  return {info.srWindow.Left, info.srWindow.Top, info.srWindow.Right - info.srWindow.Left + 1,
          info.srWindow.Bottom - info.srWindow.Top + 1};
}

// Copies a rectangle of the window's cells out of or into `cells` (a row
// after row array of the window's width), in strips the console accepts.
template <typename Transfer>
bool transferWindow(const Window& window, std::vector<CHAR_INFO>& cells, Transfer transfer) {
  if (window.columns <= 0 || window.rows <= 0) return true;
  const int stripRows = std::max(1, kCellsPerStrip / window.columns);
  for (int first = 0; first < window.rows; first += stripRows) {
    const int rows = std::min(stripRows, window.rows - first);
    SMALL_RECT region{window.left, static_cast<SHORT>(window.top + first),
                      static_cast<SHORT>(window.left + window.columns - 1),
                      static_cast<SHORT>(window.top + first + rows - 1)};
    const COORD size{static_cast<SHORT>(window.columns), static_cast<SHORT>(rows)};
    if (!transfer(&cells[static_cast<std::size_t>(first) * window.columns], size, region)) return false;
  }
  return true;
}

}  // namespace

std::int64_t drawClockMillis() { return static_cast<std::int64_t>(GetTickCount64()); }

struct Terminal::Native {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  DWORD inputModeAtStart = 0;
  bool inputModeSaved = false;
  CONSOLE_CURSOR_INFO cursorAtStart{};
  bool cursorSaved = false;
  COORD cursorPositionAtStart{};
  Window windowAtStart;
  std::vector<CHAR_INFO> cellsAtStart;  // what the window showed, put back at the end
  Window drawnIn;                       // the window the screen was last drawn in
  Window tooSmallIn;                    // the window the "too small" screen is on, if any

  ~Native() {
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  }

  // The window as it is now (it may have been resized or scrolled).
  Window window() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output, &info)) return drawnIn;
    return windowOf(info);
  }

  void save() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(output, &info)) {
      windowAtStart = windowOf(info);
      cursorPositionAtStart = info.dwCursorPosition;
      cellsAtStart.assign(static_cast<std::size_t>(windowAtStart.columns) * windowAtStart.rows, CHAR_INFO{});
      const bool read = transferWindow(windowAtStart, cellsAtStart, [&](CHAR_INFO* cells, COORD size, SMALL_RECT region) {
        return ReadConsoleOutputW(output, cells, size, COORD{0, 0}, &region) != 0;
      });
      if (!read) cellsAtStart.clear();
    }
    inputModeSaved = GetConsoleMode(input, &inputModeAtStart) != 0;
    cursorSaved = GetConsoleCursorInfo(output, &cursorAtStart) != 0;
  }

  void putBack() {
    if (!cellsAtStart.empty()) {
      transferWindow(windowAtStart, cellsAtStart, [&](CHAR_INFO* cells, COORD size, SMALL_RECT region) {
        return WriteConsoleOutputW(output, cells, size, COORD{0, 0}, &region) != 0;
      });
    }
    SetConsoleCursorPosition(output, cursorPositionAtStart);
    if (cursorSaved) SetConsoleCursorInfo(output, &cursorAtStart);
    if (inputModeSaved) SetConsoleMode(input, inputModeAtStart);
  }

  void hideCursor() {
    CONSOLE_CURSOR_INFO hidden = cursorAtStart;
    if (hidden.dwSize == 0) hidden.dwSize = 25;
    hidden.bVisible = FALSE;
    SetConsoleCursorInfo(output, &hidden);
  }

  // Blanks the whole window: what the screen does not cover stays blank, as
  // on a terminal.
  void blank(const Window& window) {
    for (int row = 0; row < window.rows; ++row) {
      const COORD start{window.left, static_cast<SHORT>(window.top + row)};
      DWORD written = 0;
      FillConsoleOutputCharacterW(output, L' ', static_cast<DWORD>(window.columns), start, &written);
      FillConsoleOutputAttribute(output, kBlankAttributes, static_cast<DWORD>(window.columns), start, &written);
    }
  }

  void writeRow(const Window& window, int row, const std::wstring& text) {
    DWORD written = 0;
    WriteConsoleOutputCharacterW(output, text.c_str(), static_cast<DWORD>(text.size()),
                                 COORD{window.left, static_cast<SHORT>(window.top + row)}, &written);
  }
};

Terminal::Terminal() : native_(std::make_unique<Native>()) {
  Native& console = *native_;
  // The console itself, also when standard input or output is redirected.
  console.input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  console.output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (console.input == INVALID_HANDLE_VALUE || console.output == INVALID_HANDLE_VALUE) return;
  // The last words are written to the console after the end in its own
  // code page: as UTF-8 where it takes UTF-8, else in ASCII.
  unicode_ = GetConsoleOutputCP() == CP_UTF8;
  console.save();
  // Keys one by one without echo; Ctrl-C still goes to the control handler
  // (platform/signals), and a click does not start a selection that would
  // stop the program's output.
  SetConsoleMode(console.input, ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
  console.hideCursor();
  FlushConsoleInputBuffer(console.input);
  active_ = true;
}

Terminal::~Terminal() { restore(); }

void Terminal::restore() {
  if (!active_) return;
  columnsAtEnd_ = columns();
  active_ = false;
  native_->putBack();
}

bool Terminal::tooSmall() const {
  const Window window = native_->window();
  return tooSmallForScreen(window.columns, window.rows);
}

void Terminal::drawTooSmall() {
  const Window window = native_->window();
  drawnValid_ = false;
  // Drawn once per window size: the waits look every quarter second.
  if (native_->tooSmallIn == window) return;
  native_->tooSmallIn = window;
  native_->blank(window);
  const std::vector<std::string> lines = tooSmallLines(window.columns, window.rows);
  for (std::size_t i = 0; i < lines.size(); ++i)
    native_->writeRow(window, static_cast<int>(i), std::wstring(lines[i].begin(), lines[i].end()));
}

void Terminal::draw() {
  lastDrawMillis_ = drawClockMillis();
  if (!active_ || !screen_) return;
  Native& console = *native_;
  const Window window = console.window();
  if (tooSmallForScreen(window.columns, window.rows)) {
    drawTooSmall();
    return;
  }
  // A window that moved or changed size is blanked and drawn whole again.
  if (!drawnValid_ || !(window == console.drawnIn)) {
    console.blank(window);
    console.drawnIn = window;
    console.tooSmallIn = Window{};
    drawnValid_ = false;
  }
  const int rows = window.rows >= kScreenRows ? kScreenRows : kWorkingRows;
  std::vector<CHAR_INFO> cells(static_cast<std::size_t>(kScreenColumns) * rows);
  bool any = false;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      const Cell& cell = screen_->cell(r, c);
      const std::size_t at = static_cast<std::size_t>(r - 1) * kScreenColumns + (c - 1);
      Cell& seen = drawn_[at];
      if (!drawnValid_ || !(seen == cell)) any = true;
      seen = cell;
      cells[at].Char.UnicodeChar = static_cast<WCHAR>(cp437ToUnicode(cell.ch));
      cells[at].Attributes = attributesOf(cell);
    }
  }
  drawnValid_ = true;
  if (!any) return;
  SMALL_RECT region{window.left, window.top, static_cast<SHORT>(window.left + kScreenColumns - 1),
                    static_cast<SHORT>(window.top + rows - 1)};
  WriteConsoleOutputW(console.output, cells.data(), COORD{kScreenColumns, static_cast<SHORT>(rows)}, COORD{0, 0},
                      &region);
}

Waitable Terminal::inputWaitable() const { return {active_ ? native_->input : nullptr}; }

int Terminal::columns() const { return active_ ? native_->window().columns : columnsAtEnd_; }

// Takes the console's waiting input events until one is a key the program
// knows; every other event (a release, a modifier, the mouse, focus) is used
// up, so that the input handle is not left signalled for nothing.
std::uint16_t Terminal::readKey() {
  checkSignal();
  if (!active_) return keys::None;
  for (;;) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(native_->input, &waiting) || waiting == 0) return keys::None;
    INPUT_RECORD record{};
    DWORD read = 0;
    if (!ReadConsoleInputW(native_->input, &record, 1, &read) || read == 0) return keys::None;
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      drawnValid_ = false;
      draw();
      continue;
    }
    if (record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    const std::uint16_t code = keyFromConsoleEvent(
        {key.bKeyDown != 0, key.wVirtualKeyCode, static_cast<char16_t>(key.uChar.UnicodeChar), key.dwControlKeyState});
    if (code == keys::None) continue;
    if (const std::uint16_t taken = tooSmall() ? keyOnTooSmallScreen(code) : code; taken != keys::None) return taken;
  }
}

std::uint16_t Terminal::waitKey() {
  draw();
  if (!active_) throw TerminationRequested{SIGTERM};
  for (;;) {
    checkSignal();
    const DWORD woke = WaitForSingleObject(native_->input, kWaitSliceMillis);
    if (woke == WAIT_FAILED) throw TerminationRequested{SIGTERM};  // the console has gone
    // A window resized without telling (no event comes under Wine) is seen here.
    if (woke == WAIT_TIMEOUT) {
      draw();
      continue;
    }
    if (const std::uint16_t code = readKey(); code != keys::None) return code;
  }
}

}  // namespace torvix::platform
