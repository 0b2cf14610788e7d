#pragma once
// The 80x25 text screen as a grid of cells: one code page 437 byte with its
// foreground and background colour each. Everything the program shows is
// written here; the terminal backend draws the grid and tests read it back.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torvix::platform {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kWorkingRows = 24;  // rows 1 to 24; row 25 is never scrolled into

inline constexpr std::uint8_t kBlack = 0;
inline constexpr std::uint8_t kLightGrey = 7;

struct Cell {
  unsigned char ch = ' ';
  std::uint8_t fg = kLightGrey;
  std::uint8_t bg = kBlack;
  bool operator==(const Cell&) const = default;
};

// Told about what happens on the screen: the terminal uses it to redraw at a
// bounded rate, the headless decoder to turn finished lines into plain text.
class ScreenObserver {
 public:
  virtual ~ScreenObserver() = default;
  virtual void screenChanged() {}
  // A line end is about to leave `row`; its text is final for now.
  virtual void lineEnded(int /*row*/) {}
  // Text ran past column 80 of `row` and goes on at the next row: the same
  // line of text continues (what a plain-text copy keeps as one line).
  virtual void lineWrapped(int row) { lineEnded(row); }
  virtual void screenCleared() {}
};

class Screen {
 public:
  Screen() { clear(); }

  void clear();
  void locate(int row, int column);
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  void setColours(std::uint8_t foreground, std::uint8_t background);
  std::uint8_t foreground() const { return fg_; }
  std::uint8_t background() const { return bg_; }

  // Writes at the cursor in the current colours, never clearing the rest of
  // the row. Text past column 80 goes on at column 1 of the next row. A line
  // end on row 24 leaves the cursor below the working area; the next write
  // at the cursor first scrolls rows 1 to 24 up by one and writes on row 24.
  void print(std::string_view text);
  void lineEnd();
  void printLine(std::string_view text) {
    print(text);
    lineEnd();
  }
  // Moves to a column of the row the next write at the cursor goes to
  // (scrolling first when the cursor waits below the working area).
  void moveToColumn(int column);
  // Explicit-position write followed by a line end; never scrolls.
  void printAt(int row, int column, std::string_view text);
  // The number style: sign position (blank or '-'), digits, one blank.
  void printNumber(double value, int significantDigits = 15);
  // Moves to the next 14-column print zone (1, 15, 29, 43, 57, 71); past the
  // last zone, a line end.
  void nextZone();

  const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
  // Counts changes of the grid's content: equal counts, equal content.
  std::uint64_t contentVersion() const { return version_; }
  std::string rowText(int row) const;  // the 80 bytes of a row
  std::string rowTextTrimmed(int row) const;
  // What the line being written holds of `row`, the cursor's row: the row,
  // except for a line begun at a place of its own (locate, printAt), which
  // holds only what was written from there to the cursor; older text before
  // or after it on the row reads as blanks. lineTextTrimmed drops the
  // trailing blanks. For an observer told of the line's end or wrap.
  std::string lineText(int row) const;
  std::string lineTextTrimmed(int row) const;

  void setObserver(ScreenObserver* observer) { observer_ = observer; }

 private:
  static int index(int row, int column) { return (row - 1) * kScreenColumns + (column - 1); }
  void putChar(unsigned char ch);
  void wrapLine();
  void advanceRow();
  void scrollWorkingArea();
  void changed() {
    if (observer_) observer_->screenChanged();
  }

  std::array<Cell, kScreenColumns * kScreenRows> cells_{};
  std::uint64_t version_ = 0;
  int row_ = 1;
  int column_ = 1;
  bool belowWorkingArea_ = false;  // set by a line end on row 24
  bool wrapPending_ = false;       // column 80 was written
  int placedRow_ = 0;              // the row of a line begun by locate, or 0
  int placedColumn_ = 1;
  std::uint8_t fg_ = kLightGrey;
  std::uint8_t bg_ = kBlack;
  ScreenObserver* observer_ = nullptr;
};

// Breaks a line of cells into lines of at most `width` cells at blanks, so
// that no word is cut (a word wider than `width` alone is cut where it must
// be); the blanks at a break are dropped. An empty line stays one empty line.
std::vector<std::string> foldToWidth(std::string_view line, std::size_t width);

// The number style as text, with its blanks: " 12 ", "-3 ", " .5 ".
std::string paddedNumberText(double value, int significantDigits = 15);

// The screen's rows as text for the normal terminal after the program ended
// (UTF-8 or ASCII), up to the last row that holds anything, each row folded
// at blanks to the terminal's width.
std::string screenTranscript(const Screen& screen, bool unicode, int width = kScreenColumns);

}  // namespace torvix::platform
