/*
 * Checks the text screen by moving its cursor and printing, then reading back cells, row texts and
 * the cursor position. A test that needs a Screen builds its own, so no state passes between
 * tests. Rows and columns count from 1; rows 1 to 24 scroll, while row 25 stays put. The other
 * tests call plain functions for number text, code page 437, line folding and Alt key codes, and
 * compare what they return.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/cp437.h"

namespace torvix::platform {
namespace {

TEST(Screen, TextPastColumn80GoesOnAtColumnOneOfTheNextRow) {
  Screen screen;
  screen.locate(3, 78);
  screen.print("ABCDE");
  // Index 77 of the row text is column 78: A, B and C fill columns 78 to 80, and D and E wrap to
  // row 4.
  EXPECT_EQ(screen.rowTextTrimmed(3).substr(77), "ABC");
  EXPECT_EQ(screen.rowTextTrimmed(4), "DE");
  // Exactly 80 characters and a line end give one row, not an extra blank one.
  screen.locate(6, 1);
  screen.printLine(std::string(80, 'x'));
  EXPECT_EQ(screen.cursorRow(), 7);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

// Whether a text ends before the last column, on it or past it, the next
// character goes on right after it, on the next row after column 80.
TEST(Screen, TextEndingNearTheLastColumnIsFollowedWhereItEnds) {
  struct Case {
    int column;
    const char* text;
    int nextRow, nextColumn;
  };
  // The next column is the start plus the length: 76 + 3 gives 79, while 78 + 3 gives 81, which is
  // column 1 of row 6. An empty text leaves the cursor where it was.
  const Case cases[] = {{76, "abc", 5, 79}, {77, "abc", 5, 80}, {78, "abc", 6, 1}, {79, "abc", 6, 2}, {1, "", 5, 1}};
  for (const Case& c : cases) {
    Screen screen;
    screen.locate(5, c.column);
    screen.print(c.text);
    // Taken after the text, so the change seen below can come from the Z alone.
    const std::uint64_t version = screen.contentVersion();
    screen.print("Z");
    EXPECT_NE(screen.contentVersion(), version);
    EXPECT_EQ(static_cast<char>(screen.cell(c.nextRow, c.nextColumn).ch), 'Z') << c.column;
    // With a start at 77 the Z fills column 80 and the cursor must still report row 5: the move to
    // the next row waits for the next write.
    EXPECT_EQ(screen.cursorRow(), c.nextRow) << c.column;
  }
}

TEST(Screen, LineEndOnRow24ScrollsOnlyWhenTheNextWriteComes) {
  Screen screen;
  screen.printAt(1, 1, "first");
  screen.printAt(2, 1, "second");
  screen.printAt(25, 1, "row 25 stays");
  screen.locate(24, 1);
  screen.printLine("last working row");
  // Nothing has scrolled yet: the cursor waits below the working area.
  EXPECT_EQ(screen.rowTextTrimmed(1), "first");
  EXPECT_EQ(screen.rowTextTrimmed(24), "last working row");
  // This write makes the pending scroll happen: rows 2 to 24 move up one, "first" drops off the
  // top and row 24 is free for the new text.
  screen.print("next");
  EXPECT_EQ(screen.rowTextTrimmed(1), "second");
  EXPECT_EQ(screen.rowTextTrimmed(23), "last working row");
  EXPECT_EQ(screen.rowTextTrimmed(24), "next");
  EXPECT_EQ(screen.rowTextTrimmed(25), "row 25 stays");
}

TEST(Screen, MovingToAColumnOfTheCurrentRowScrollsFirstBelowTheWorkingArea) {
  Screen screen;
  screen.printAt(2, 1, "Flt# 1 - F00001.CSV");
  screen.locate(24, 1);
  screen.printLine("Flt# 2 - F00002.CSV");
  // The cursor waits below row 24 here, so the scroll has to come before the column is set;
  // otherwise the hours would miss the new, blank row 24.
  screen.moveToColumn(44);
  screen.print(" 0.10 Hours");
  EXPECT_EQ(screen.rowTextTrimmed(1), "Flt# 1 - F00001.CSV");
  EXPECT_EQ(screen.rowTextTrimmed(23), "Flt# 2 - F00002.CSV");
  EXPECT_EQ(screen.rowTextTrimmed(24), std::string(43, ' ') + " 0.10 Hours");
  EXPECT_EQ(screen.rowTextTrimmed(25), "");
}

TEST(Screen, ExplicitPositionWritesNeverScroll) {
  Screen screen;
  screen.printAt(1, 1, "title");
  screen.printAt(24, 1, "Page Up/Page Dn for More");
  screen.printAt(2, 4, "item");
  EXPECT_EQ(screen.rowTextTrimmed(1), "title");
  EXPECT_EQ(screen.rowTextTrimmed(24), "Page Up/Page Dn for More");
  EXPECT_EQ(screen.rowTextTrimmed(2), "   item");
}

TEST(Screen, WritingKeepsTheRestOfTheRowAndUsesTheCurrentColours) {
  Screen screen;
  screen.printAt(5, 1, "0123456789");
  screen.setColours(0, 7);
  screen.locate(5, 3);
  screen.print("ab");
  EXPECT_EQ(screen.rowTextTrimmed(5), "01ab456789");
  // Colours belong to each cell: the two overwritten cells take 0 and 7, while column 5 keeps the
  // 7 and 0 it was printed with.
  EXPECT_EQ(screen.cell(5, 3), (Cell{'a', 0, 7}));
  EXPECT_EQ(screen.cell(5, 5), (Cell{'4', 7, 0}));
}

// A number gets a blank or a minus in front and a blank behind, and a zero before the point is
// dropped. The digits argument limits precision: 1/3 with 7 digits gives .3333333.
TEST(Screen, NumberStyle) {
  struct Case {
    double value;
    int digits;
    const char* text;
  } cases[] = {
      {0, 15, " 0 "},           {1234, 15, " 1234 "},      {-5, 15, "-5 "},
      {0.5, 7, " .5 "},         {-0.25, 7, "-.25 "},       {1.0 / 3, 7, " .3333333 "},
      {12.6, 15, " 12.6 "},     {4294967295.0, 15, " 4294967295 "},
  };
  for (const Case& c : cases) EXPECT_EQ(paddedNumberText(c.value, c.digits), c.text) << c.value;
}

TEST(Screen, PrintZonesStartEvery14ColumnsAndEndTheLinePastTheLast) {
  Screen screen;
  screen.locate(2, 1);
  screen.print("N12345");
  screen.nextZone();
  EXPECT_EQ(screen.cursorColumn(), 15);
  screen.nextZone();
  EXPECT_EQ(screen.cursorColumn(), 29);
  // Zones start at 1, 15, 29, 43, 57 and 71. From column 72 the next start would be 85, past
  // column 80, so the line ends instead.
  screen.locate(2, 72);
  screen.nextZone();
  EXPECT_EQ(screen.cursorRow(), 3);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(Cp437, BoxAndControlBytesBecomeGlyphsNeverControlCodes) {
  EXPECT_EQ(cp437ToUnicode(205), U'\u2550');
  EXPECT_EQ(cp437ToUnicode(27), U'\u2190');
  EXPECT_EQ(cp437ToUnicode('A'), U'A');
  EXPECT_EQ(cp437ToUtf8("\xCD"), "\xE2\x95\x90");
  for (int b = 0; b < 256; ++b) {
    char a = cp437ToAscii(static_cast<unsigned char>(b));
    EXPECT_TRUE(a >= 32 && a < 127) << b;
  }
  EXPECT_EQ(cp437ToAscii(205), '=');
}

}  // namespace
}  // namespace torvix::platform


namespace torvix::platform {
namespace {

TEST(FoldToWidth, BreaksAtBlanksAndCutsOnlyAWordWiderThanTheLine) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* text;
    std::size_t width;
    Lines lines;
    const char* legend;
  } cases[] = {
      {"End of Program", 40, {"End of Program"}, "fits: unchanged"},
      {"", 40, {""}, "an empty row stays a row"},
      {"press Esc or Ctrl-C to leave.", 12, {"press Esc or", "Ctrl-C to", "leave."}, "breaks at blanks"},
      {"abcd efgh", 4, {"abcd", "efgh"}, "a word exactly as wide as the line"},
      {"ab  cd", 3, {"ab", "cd"}, "the blanks at a break are dropped"},
      {"abcdefghij kl", 4, {"abcd", "efgh", "ij", "kl"}, "a word wider than the line is cut"},
      {"   De-Compress", 6, {"   De-", "Compre", "ss"}, "an indented long word"},
  };
  // Blanks at a break vanish but leading ones stay, so "   De-" fills a width of 6 and "Compress"
  // is cut into "Compre" and "ss".
  for (const Case& c : cases) EXPECT_EQ(foldToWidth(c.text, c.width), c.lines) << c.legend;
}

TEST(AltChord, IsThePcExtendedKeyOfTheCharacter) {
  struct Case {
    unsigned character;
    std::uint16_t code;
  } cases[] = {
      {'A', 286}, {'a', 286}, {'Q', 272}, {'M', 306}, {'z', 300},
      {'1', 376}, {'9', 384}, {'0', 385}, {'-', 386}, {'/', keys::Unknown},
  };
  // Both cases of a letter share one code, 0 follows 9 rather than preceding 1, and a character
  // without a chord gives Unknown.
  for (const Case& c : cases) EXPECT_EQ(keys::altChord(c.character), c.code) << static_cast<char>(c.character);
}

}  // namespace
}  // namespace torvix::platform
