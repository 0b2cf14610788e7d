/*
 * Drives the menu with scripted keys and checks the rows it leaves on the screen. The tests build
 * a TestProgram, queue the keys, call startProgram and then runMainMenu. A script without an end
 * key makes the loop throw ScriptExhausted at the next wait; the list has been redrawn by then, so
 * the screen shows the effect of the last key. Entry n is drawn on row 6 + n.
 */
#include "app/main_menu.h"

#include <gtest/gtest.h>

#include "app/program.h"
#include "support/test_program.h"

namespace torvix {
namespace {

using namespace platform::keys;
using torvix::testing::ScriptExhausted;
using torvix::testing::TestProgram;

// Runs the menu on a key script that ends with Esc and returns the
// highlighted entry seen on screen just before the end.
int highlightAfter(std::initializer_list<std::uint16_t> keys) {
  TestProgram t;
  for (auto k : keys) t.keys.push(k);
  startProgram(t.program);
  // Leave the loop when the script runs out of keys.
  try {
    runMainMenu(t.program);
  } catch (const ScriptExhausted&) {
  }
  // Row 6 is entry 0 and row 11 is entry 5; -1, for no highlighted row, matches none of the
  // expected values.
  for (int row = 6; row <= 11; ++row)
    if (t.highlighted(row, 4)) return row - 6;
  return -1;
}

TEST(MainMenu, ShowsBannerAndSixEntriesFromColumnFour) {
  TestProgram t;
  t.keys.push(Esc);
  startProgram(t.program);
  EXPECT_EQ(t.row(1), titleBannerText(t.program.core));
  EXPECT_EQ(t.row(1).substr(0, 15), "\xCD\xCDTorvix V1.51P");
  EXPECT_LE(t.row(1).size(), 80u);
  EXPECT_EQ(t.row(1).substr(t.row(1).size() - 2), "\xCD\xCD");
  try {
    runMainMenu(t.program);
  } catch (const ScriptExhausted&) {
  }
  const char* entries[] = {"De-Compress Palm Pilot Data", "De-Compress Archived Data", "Download New Data",
                           "De-Compress New Data",        "Configure Com Port",        "End Program"};
  // Three blanks put the text in column 4. Shorter entries are padded with blanks when drawn,
  // which t.row leaves out.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t.row(6 + i), std::string("   ") + entries[i]);
  EXPECT_TRUE(t.highlighted(6, 4));
  // The first entry has 27 characters, so it fills columns 4 to 30.
  EXPECT_TRUE(t.highlighted(6, 30)) << "the whole text carries the highlight";
  EXPECT_FALSE(t.highlighted(6, 31)) << "only the written characters do";
  EXPECT_FALSE(t.highlighted(7, 4));
}

// With six entries, five Down keys reach entry 5 and the other two of the seven must do nothing.
// In the last case only Down counts, so the highlight ends on 1.
TEST(MainMenu, HighlightMovesWithoutWrapping) {
  struct Case {
    std::initializer_list<std::uint16_t> keys;
    int expected;
    const char* legend;
  } cases[] = {
      {{Down}, 1, "down"},
      {{Tab, Tab}, 2, "tab is down"},
      {{Up}, 0, "up on the first entry stays"},
      {{ShiftTab}, 0, "shift+tab on the first entry stays"},
      {{Down, Down, Down, Down, Down, Down, Down}, 5, "down on the last entry stays"},
      {{Down, Down, Down, Up}, 2, "up"},
      {{Down, Down, Down, ShiftTab}, 2, "shift+tab is up"},
      {{Down, Down, Down, Home}, 0, "home"},
      {{Down, 'x', F1, PageUp, End, PageDown}, 1, "other keys are ignored"},
  };
  for (const Case& c : cases) EXPECT_EQ(highlightAfter(c.keys), c.expected) << c.legend;
}

TEST(MainMenu, EscAndEndProgramEndTheLoop) {
  // The second script moves down five times to End Program and takes it with Enter. No
  // ScriptExhausted is caught here, so a loop that asked for one more key would fail the test.
  for (auto keys : {std::initializer_list<std::uint16_t>{Esc},
                    std::initializer_list<std::uint16_t>{Down, Down, Down, Down, Down, Enter}}) {
    TestProgram t;
    for (auto k : keys) t.keys.push(k);
    startProgram(t.program);
    runMainMenu(t.program);  // returns instead of asking for another key
    EXPECT_TRUE(t.program.menu.endRequested);
    showEndOfProgram(t.program);
    EXPECT_EQ(t.row(1), titleBannerText(t.program.core));
    // Seven blanks, because the text starts in column 8.
    EXPECT_EQ(t.row(4), "       End of Program");
    for (int r = 2; r <= 25; ++r)
      if (r != 4) {
        EXPECT_EQ(t.row(r), "") << r;
      }
  }
}

TEST(MainMenu, RefusedActionsReportOnTheMessageLineAndKeepTheHighlight) {
  TestProgram t;
  // Enter tries entry 0, then entry 1 after one Down, then entry 3 after two more. The picker
  // finds no files and so reads no keys, which keeps the script in step.
  t.keys = {Enter, Down, Enter, Down, Down, Enter};
  startProgram(t.program);
  try {
    runMainMenu(t.program);
  } catch (const ScriptExhausted&) {
  }
  // No .PDB file, no .DAT file, and no download yet.
  EXPECT_EQ(t.row(22), "No New Data File Found");
  // Row 9 is 6 + 3, the entry that was refused last.
  EXPECT_TRUE(t.highlighted(9, 4));
}

TEST(MainMenu, NoArchiveFileFoundWhenThePickerFindsNothing) {
  TestProgram t;
  // One Down selects the archive entry, which searches for *.DAT.
  t.keys = {Down, Enter};
  startProgram(t.program);
  try {
    runMainMenu(t.program);
  } catch (const ScriptExhausted&) {
  }
  EXPECT_EQ(t.row(22), "No Archive File Found");
  EXPECT_TRUE(t.highlighted(7, 4));
}

TEST(MainMenu, AfterADownloadTheHighlightIsBackOnTheFirstEntry) {
  TestProgram t;  // no serial ports: the download ends as after Esc
  t.keys = {Down, Down, Enter};
  startProgram(t.program);
  try {
    runMainMenu(t.program);
  } catch (const ScriptExhausted&) {
  }
  // Without the reset after the download the highlight would still be on row 8.
  EXPECT_TRUE(t.highlighted(6, 4));
  EXPECT_EQ(t.row(22), "") << "no new download file to offer";
  EXPECT_NE(t.row(23).find("Cannot open COM1:"), std::string::npos) << t.row(23);
  EXPECT_FALSE(t.dir.exists("R030702.DAT")) << "the empty file is deleted";
}

}  // namespace
}  // namespace torvix
