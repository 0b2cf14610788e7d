/*
 * Keeps the text grid and its cursor, and turns numbers and whole screens into text. Writing is
 * lazy at both edges: filling column 80 only sets wrapPending_, and a line end on row 24 only sets
 * belowWorkingArea_; the next write then does the wrap or the scroll. Each write to the grid
 * raises version_, and the observer is told of line ends and wraps before the cursor leaves the
 * row, so it can still read the line through lineText.
 */
#include "platform/screen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/cp437.h"

namespace torvix::platform {

void Screen::clear() {
  // The blanks take the current colours, so a background set before clear fills the whole screen.
  cells_.fill(Cell{' ', fg_, bg_});
  ++version_;
  row_ = 1;
  column_ = 1;
  belowWorkingArea_ = false;
  wrapPending_ = false;
  placedRow_ = 0;
  if (observer_) observer_->screenCleared();
  changed();
}

void Screen::locate(int row, int column) {
  row_ = std::clamp(row, 1, kScreenRows);
  column_ = std::clamp(column, 1, kScreenColumns);
  belowWorkingArea_ = false;
  wrapPending_ = false;
  // Marks a line begun at a place of its own, for lineText; advanceRow ends it by setting the row
  // back to 0.
  placedRow_ = row_;
  placedColumn_ = column_;
}

void Screen::setColours(std::uint8_t foreground, std::uint8_t background) {
  fg_ = foreground & 0x0F;
  bg_ = background & 0x0F;
}

void Screen::scrollWorkingArea() {
  auto rowStart = [this](int row) { return cells_.begin() + index(row, 1); };
  // Rows 2 to 24 move to rows 1 to 23. Copying forwards is right for this overlap because the
  // target lies before the source.
  std::copy(rowStart(2), rowStart(kWorkingRows + 1), rowStart(1));
  std::fill(rowStart(kWorkingRows), rowStart(kWorkingRows + 1), Cell{' ', fg_, bg_});
  ++version_;
}

void Screen::wrapLine() {
  wrapPending_ = false;
  if (observer_ && !belowWorkingArea_) observer_->lineWrapped(row_);
  advanceRow();
}

void Screen::putChar(unsigned char ch) {
  // The wrap comes first because on row 24 it sets belowWorkingArea_, which the next test must
  // then see.
  if (wrapPending_) wrapLine();
  if (belowWorkingArea_) {
    scrollWorkingArea();
    row_ = kWorkingRows;
    column_ = 1;
    belowWorkingArea_ = false;
  }
  cells_[index(row_, column_)] = Cell{ch, fg_, bg_};
  ++version_;
  if (column_ < kScreenColumns) {
    ++column_;
  } else {
    wrapPending_ = true;  // the next character goes on at the next row
  }
}

void Screen::print(std::string_view text) {
  // A text that ends before the row's last column is one run of cells,
  // with no wrap or scroll to look out for (as putChar would find).
  if (!wrapPending_ && !belowWorkingArea_ && static_cast<std::size_t>(column_) + text.size() <= kScreenColumns) {
    Cell* cell = &cells_[index(row_, column_)];
    for (char c : text) *cell++ = Cell{static_cast<unsigned char>(c), fg_, bg_};
    column_ += static_cast<int>(text.size());
    // Raised by one for each cell, as putChar does.
    version_ += text.size();
  } else {
    for (char c : text) putChar(static_cast<unsigned char>(c));
  }
  changed();
}

void Screen::lineEnd() {
  // A line of exactly 80 characters has a wrap pending; dropping it makes the line end move down
  // one row, not two.
  wrapPending_ = false;
  if (observer_ && !belowWorkingArea_) observer_->lineEnded(row_);
  advanceRow();
}

void Screen::advanceRow() {
  column_ = 1;
  placedRow_ = 0;
  if (row_ >= kWorkingRows) {
    // The cursor waits below the working area; the next write scrolls.
    row_ = kScreenRows;
    belowWorkingArea_ = true;
  } else {
    ++row_;
  }
}

void Screen::moveToColumn(int column) {
  if (wrapPending_) wrapLine();
  if (belowWorkingArea_) {
    scrollWorkingArea();
    row_ = kWorkingRows;
    belowWorkingArea_ = false;
  }
  column_ = std::clamp(column, 1, kScreenColumns);
}

void Screen::printAt(int row, int column, std::string_view text) {
  locate(row, column);
  printLine(text);
}

void Screen::printNumber(double value, int significantDigits) { print(paddedNumberText(value, significantDigits)); }

void Screen::nextZone() {
  static constexpr int kZones[] = {15, 29, 43, 57, 71};
  // No line has been begun here, so there is no zone to fill up to.
  if (belowWorkingArea_) {
    lineEnd();
    return;
  }
  for (int zone : kZones) {
    // Strictly greater: from column 10 five blanks lead to 15, but from 15 itself the next zone is
    // 29. From 71 on, the line ends.
    if (zone > column_) {
      while (column_ < zone) putChar(' ');
      changed();
      return;
    }
  }
  lineEnd();
}

std::string Screen::rowText(int row) const {
  std::string text(kScreenColumns, ' ');
  for (int c = 1; c <= kScreenColumns; ++c) text[c - 1] = static_cast<char>(cell(row, c).ch);
  return text;
}

std::string Screen::rowTextTrimmed(int row) const {
  std::string text = rowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string Screen::lineText(int row) const {
  if (row != placedRow_) return rowText(row);
  // Only the cells the line wrote: older text around them reads as blanks.
  const int last = wrapPending_ ? kScreenColumns : column_ - 1;
  std::string text(kScreenColumns, ' ');
  for (int c = placedColumn_; c <= last; ++c) text[c - 1] = static_cast<char>(cell(row, c).ch);
  return text;
}

std::string Screen::lineTextTrimmed(int row) const {
  std::string text = lineText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// With width 5, "ab cd ef" has a blank at index 5, giving "ab cd" and then "ef"; with width 3,
// "abcdefg" has none and gives "abc", "def" and "g". A width of 0 is raised to 1, or the loop
// would never get on.
std::vector<std::string> foldToWidth(std::string_view line, std::size_t width) {
  std::vector<std::string> lines;
  if (width == 0) width = 1;
  while (line.size() > width) {
    std::size_t cut = line.find_last_of(' ', width);  // a blank at `width` ends a full line
    std::size_t next = cut;
    // When only blanks stand before the cut, breaking there would give an empty line, so the text
    // is cut at `width` instead.
    if (cut == std::string_view::npos || line.find_first_not_of(' ') > cut) {
      cut = next = width;  // one word fills the line: cut it
    }
    std::string_view head = line.substr(0, cut);
    head.remove_suffix(head.size() - (head.find_last_not_of(' ') + 1));
    lines.emplace_back(head);
    line.remove_prefix(next);
    const std::size_t rest = line.find_first_not_of(' ');
    line.remove_prefix(rest == std::string_view::npos ? line.size() : rest);
  }
  if (!line.empty() || lines.empty()) lines.emplace_back(line);
  return lines;
}

std::string paddedNumberText(double value, int significantDigits) {
  std::string digits;
  double magnitude = std::fabs(value);
  char buf[64];
  // Whole numbers below 1e15 are written in full whatever significantDigits says; the bound also
  // keeps the cast to long long in range.
  if (magnitude == std::floor(magnitude) && magnitude < 1e15) {
    // Whole numbers, the common case (counts, limits, progress): no printf.
    auto end = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(magnitude)).ptr;
    digits.assign(buf, end);
  } else {
    std::snprintf(buf, sizeof buf, "%.*G", significantDigits, magnitude);
    digits = buf;
    auto e = digits.find('E');
    std::string mantissa = digits.substr(0, e);
    std::string exponent = e == std::string::npos ? "" : digits.substr(e);
    // Zeros are dropped only after a decimal point, so those of a whole mantissa stay.
    if (mantissa.find('.') != std::string::npos) {
      mantissa.erase(mantissa.find_last_not_of('0') + 1);
      if (mantissa.back() == '.') mantissa.pop_back();
    }
    // 0.5 is printed as "0.5" and loses its leading zero here, which gives " .5 " in the end.
    if (mantissa.size() > 1 && mantissa[0] == '0' && mantissa[1] == '.') mantissa.erase(0, 1);
    digits = mantissa + exponent;
  }
  return std::string(value < 0 && digits != "0" ? "-" : " ") + digits + " ";
}

std::string screenTranscript(const Screen& screen, bool unicode, int width) {
  int last = 0;
  for (int r = 1; r <= kScreenRows; ++r) {
    if (!screen.rowTextTrimmed(r).empty()) last = r;
  }
  std::string out;
  for (int r = 1; r <= last; ++r) {
    // A narrower terminal would wrap a row wherever it ends: fold it at blanks instead.
    for (const std::string& line : foldToWidth(screen.rowTextTrimmed(r), static_cast<std::size_t>(std::max(width, 1)))) {
      if (unicode) {
        out += cp437ToUtf8(line);
      } else {
        for (unsigned char b : line) out += cp437ToAscii(b);
      }
      out += '\n';
    }
  }
  return out;
}

}  // namespace torvix::platform
