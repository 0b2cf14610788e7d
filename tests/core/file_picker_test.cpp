/*
 * Runs pickFile over a folder of empty files with a scripted keyboard, then checks the screen
 * rows, the kit's file list and the index picked. A script that ends in Enter or Esc lets the
 * picker return, and the result is in pickedIndex. A script without a closing key makes the next
 * key read throw ScriptExhausted while the list is still drawn, which is how the tests see a page.
 * The list counts from 1, so index 0 can mean that nothing was chosen.
 */
#include "core/file_picker.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/screen_kit.h"
#include "support/test_core.h"

namespace torvix {
namespace {

using namespace platform::keys;
using torvix::testing::ScriptExhausted;
using torvix::testing::TestCore;

// The zero padding makes character order agree with number order up to 999, so F010 sorts above
// F009. Tests rely on this to work out which name stands at which place.
std::string numberedName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "F%03d.DAT", i);
  return name;
}

// A folder of `count` names F001.DAT ...; sorted descending, so the top of
// the first page is the highest number.
void makeFiles(TestCore& t, int count) {
  for (int i = 1; i <= count; ++i) t.dir.write(numberedName(i), "");
}

// Runs the picker on the keys; the last screen before the final key is kept
// because the final key (Enter or Esc) ends the picker.
struct PickerRun {
  // Element 0 is screen row 2, so front() is the top name, rows[1] is row 3 and back() is row 23.
  // It stays empty when the picker returned by itself.
  std::vector<std::string> rows;  // rows 2 to 23 as shown when the last key was read
  std::string hint;
  // The list index from 1, 0 after Esc, or -1 when the keys ran out with the picker still open.
  int picked;
};

// To look at a page, pass keys without Enter or Esc; to look at the choice, end them with Enter.
// One run gives one or the other, since rows are collected only on the exception path.
PickerRun runPicker(int files, std::initializer_list<std::uint16_t> keys) {
  TestCore t;
  makeFiles(t, files);
  for (auto k : keys) t.keys.push(k);
  t.core.kit.filePattern = "*.DAT";
  PickerRun run{};
  try {
    pickFile(t.core);
  } catch (const ScriptExhausted&) {
    for (int r = 2; r <= 23; ++r) run.rows.push_back(t.row(r));
    run.hint = t.row(24);
    // No real result can be -1, so a test that expects a choice fails if its keys did not close
    // the picker.
    run.picked = -1;
    return run;
  }
  run.picked = t.core.kit.pickedIndex;
  return run;
}

// The three blanks put the name at column 4, where the list's names begin.
std::string shown(int fileNumber) { return "   " + numberedName(fileNumber); }

// At the fifth character '7' is above '6', so R990702 comes first. R990615A and R990615 differ
// first at the eighth, where 'A' has a higher code than '.', which is why the longer name precedes
// the shorter.
TEST(FilePicker, SortsNamesDescendingByCharacterCodeLongerNameFirst) {
  TestCore t;
  for (const char* name : {"R990615.DAT", "R990702.DAT", "R990615A.DAT"}) t.dir.write(name, "");
  t.keys = {Esc};
  t.core.kit.filePattern = "*.DAT";
  pickFile(t.core);
  EXPECT_EQ(t.core.kit.fileCount, 3);
  EXPECT_EQ(t.core.kit.fileList[1], "R990702.DAT");
  EXPECT_EQ(t.core.kit.fileList[2], "R990615A.DAT");
  EXPECT_EQ(t.core.kit.fileList[3], "R990615.DAT");
  EXPECT_EQ(t.core.kit.pickedIndex, 0) << "Esc chooses nothing";
  EXPECT_EQ(t.row(1), titleBannerText(t.core)) << "the banner is back";
}

TEST(FilePicker, ShowsTitleHighlightAndHintOnlyBeyond22Names) {
  // Rows 2 to 23 hold exactly 22 names, so this is the largest folder that needs no second page
  // and no hint.
  PickerRun run22 = runPicker(22, {PageDown});
  EXPECT_EQ(run22.hint, "");
  EXPECT_EQ(run22.rows.front(), shown(22)) << "Page Down does nothing with 22 names";
  EXPECT_EQ(run22.rows.back(), shown(1));

  PickerRun run23 = runPicker(23, {PageDown});
  EXPECT_EQ(run23.hint, "Page Up/Page Dn for More");
  // With 23 files entry k is F(24-k). The second page starts at entry 23, which is F001.
  EXPECT_EQ(run23.rows.front(), shown(1)) << "one name on the second page";
  EXPECT_EQ(run23.rows[1], "") << "rows beyond the last name are blank";
}

TEST(FilePicker, PagesThroughFortyFiveNames) {
  // Sorted descending: entry k is F(46-k).
  PickerRun third = runPicker(45, {PageDown, Right});
  // The pages start at entries 1, 23 and 45, and Right moves a page like Page Down. Entry 45 is
  // F(46-45), that is F001.
  EXPECT_EQ(third.rows.front(), shown(1)) << "third page holds only name 45";
  for (std::size_t r = 1; r < third.rows.size(); ++r) EXPECT_EQ(third.rows[r], "");

  PickerRun back = runPicker(45, {PageDown, PageDown, PageUp});
  // The step back is 22 entries: 45 - 22 = 23.
  EXPECT_EQ(back.rows.front(), shown(46 - 23)) << "Page Up from name 45 shows the page from name 23";

  PickerRun first = runPicker(45, {PageUp});
  EXPECT_EQ(first.rows.front(), shown(45)) << "Page Up on the first page stays there";

  // Down first moves the highlight off the top of the second page, so Home has to undo both a page
  // and a row.
  PickerRun home = runPicker(45, {PageDown, Down, Home});
  EXPECT_EQ(home.rows.front(), shown(45));
}

// Each script ends in Enter, so picked is the entry that was highlighted. With 30 files, Page Down
// goes to entry 23 and Down to 24. On the first page 21 Downs reach entry 22, and further ones
// neither scroll nor leave the page.
TEST(FilePicker, HighlightStaysWithinThePageAndTheNames) {
  struct Case {
    int files;
    // An initializer_list does not own its keys. Their arrays live as long as the cases array
    // because the table is initialized in place; a Case copied out of this scope would point at
    // dead keys.
    std::initializer_list<std::uint16_t> keys;
    int picked;
    const char* legend;
  } cases[] = {
      {3, {Down, Enter}, 2, "down"},
      {3, {Tab, Tab, Tab, Tab, Enter}, 3, "down on the last name does nothing"},
      {3, {Up, Enter}, 1, "up on the top row does nothing"},
      {3, {Down, ShiftTab, Enter}, 1, "shift+tab is up"},
      {30, {Down, Down, Down, Down, Down, Down, Down, Down, Down, Down, Down, Down, Down, Down, Down, Down,
            Down, Down, Down, Down, Down, Down, Down, Down, Enter},
       22, "down on the 22nd row does nothing"},
      {30, {PageDown, Down, Enter}, 24, "second page"},
      {30, {PageDown, Left, Enter}, 1, "left is page up"},
      {3, {'q', Enter}, 1, "other keys are ignored"},
  };
  for (const Case& c : cases) EXPECT_EQ(runPicker(c.files, c.keys).picked, c.picked) << c.legend;
}

TEST(FilePicker, StopsAtOneHundredNames) {
  TestCore t;
  makeFiles(t, 105);
  t.keys = {Esc};
  t.core.kit.filePattern = "*.DAT";
  pickFile(t.core);
  EXPECT_EQ(t.core.kit.fileCount, 100);
}

// A directory may list its files in any order, so the limit has to apply to the sorted names. With
// 120 files entry k is F(121-k), which makes entry 100 F021 and leaves out F020 to F001.
TEST(FilePicker, KeepsTheFirstHundredOfTheSortedOrderWhateverTheDirectoryOrder) {
  TestCore t;
  makeFiles(t, 120);
  t.keys = {Esc};
  t.core.kit.filePattern = "*.DAT";
  pickFile(t.core);
  ASSERT_EQ(t.core.kit.fileCount, 100);
  EXPECT_EQ(t.core.kit.fileList[1], numberedName(120)) << "the newest name heads the list";
  EXPECT_EQ(t.core.kit.fileList[100], numberedName(21)) << "the 20 oldest are the ones left out";
}

// Each name is alone in the folder; the list's first row shows it as cells.
TEST(FilePicker, ShowsNamesAsCodePage437CellsCutToTheListWidth) {
  // The list runs from column 4 to column 80, which is 77 cells. A name that is too long therefore
  // shows 76 characters and the mark, while 73 letters plus ".DAT" fill the 77 cells exactly and
  // stay whole.
  const std::string e76(76, 'e');
  std::string acute80;
  for (int i = 0; i < 80; ++i) acute80 += "\xC3\xA9";  // U+00E9 in UTF-8
  struct Case {
    // The literals in the table are split before letters such as c and d, because a hex escape
    // takes in every hex digit that follows it.
    std::string name;
    std::string cells;  // row 2 from column 4, code page 437 bytes
    const char* legend;
    bool windowsName = true;  // false: Windows allows no such name (not UTF-16, control characters)
  } cases[] = {
      {"\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9.DAT", "\x9An\x8B" "c\x94" "d\x82.DAT", "UTF-8 with code page 437 glyphs"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.DAT", "??.DAT", "UTF-8 without a glyph: one ? a character"},
      {"\xE9t\xE9.DAT", "\xE9t\xE9.DAT", "not UTF-8: each byte its own glyph", false},
      {"a\x1B[2J\x07.DAT", "a\x1B[2J\x07.DAT", "control bytes are glyph cells, never sent as controls", false},
      {e76 + "e.DAT", e76 + "~", "too long: cut with a mark at the last column"},
      {acute80 + ".DAT", std::string(76, '\x82') + "~", "the cut counts cells, not bytes"},
      {std::string(73, 'x') + ".DAT", std::string(73, 'x') + ".DAT", "exactly as wide as the list: whole"},
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    if (!c.windowsName) continue;
#endif
    TestCore t;
    t.dir.write(c.name, "");
    t.core.kit.filePattern = "*.DAT";
    try {  // no key: the picker stops at its first wait, the list drawn
      pickFile(t.core);
    } catch (const ScriptExhausted&) {
    }
    EXPECT_EQ(t.row(2), "   " + c.cells) << c.legend;
    EXPECT_EQ(t.row(3), "") << c.legend << ": nothing spills into the next row";
    EXPECT_EQ(t.core.kit.fileList[1], c.name) << c.legend << ": the name itself keeps its bytes";
  }
}

// A sorts below L, so A.DAT is entry 23 and stands alone on the second page, on the row where a
// 17-character name was drawn before.
TEST(FilePicker, ShorterNameOnTheNextPageLeavesNoTailOfALongerOne) {
  TestCore t;
  for (int i = 0; i < 22; ++i) t.dir.write("LONGNAME" + std::to_string(10 + i) + "XYZ.DAT", "");
  t.dir.write("A.DAT", "");
  t.keys = {PageDown};
  t.core.kit.filePattern = "*.DAT";
  try {
    pickFile(t.core);
  } catch (const ScriptExhausted&) {
  }
  EXPECT_EQ(t.row(2), "   A.DAT");
  EXPECT_TRUE(t.highlighted(2, 4));
  // A.DAT takes columns 4 to 8, so column 9 is the first cell a leftover highlight would show in.
  EXPECT_FALSE(t.highlighted(2, 9)) << "the highlight covers only the name";
}

}  // namespace
}  // namespace torvix
