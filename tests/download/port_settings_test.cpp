/*
 * Checks the port settings on their way from the file into memory, on to the text and numbers used
 * for opening the port, and through the configuration screen back to the file. A refused value
 * leaves its field as it was, whereas a damaged file resets both fields to COM1: and 19200.
 * Whether the damage was already reported is kept in a separate SettingsFileState, which must live
 * as long as the program run it stands for. The screen tests push keys and then look either at the
 * result of leaving or at the screen as it stood when the keys ran out.
 */
#include "download/port_settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "core/errors.h"
#include "support/scripted_console.h"
#include "support/test_core.h"

namespace torvix {
namespace {

using namespace platform::keys;
using testing::ScriptExhausted;

// The port settings beside a fresh core.
struct SettingsRig : testing::TestCore {
  // Starts out as COM1: and 19200, which the first save below relies on.
  PortSettings port;
};

// The two fields are judged separately. Unquoted fields lose blanks, tabs and line feeds, so 96, a
// tab and 00 read as 9600; inside quotes a blank counts, and " COM2:" is refused.
TEST(PortSettingsFile, AcceptsOnlyExactValuesFieldByField) {
  struct Case {
    const char* legend;
    const char* file;
    const char* port;
    const char* baud;
  } cases[] = {
      {"quoted line", "\"COM4:\",\"9600\"\r\n", "COM4:", "9600"},
      {"unknown port, baud still taken", "\"COM5:\",\"9600\"\r\n", "COM3:", "9600"},
      {"lower case port", "\"com2:\",\"9600\"\r\n", "COM3:", "9600"},
      {"unquoted line", "COM2:,9600\r\n", "COM2:", "9600"},
      {"blanks, tab and line feed in unquoted fields", "  COM1:\t,\n96\t00", "COM1:", "9600"},
      {"blanks inside quotes", "\" COM2:\",\"9600 \"\r\n", "COM3:", "19200"},
      {"other baud", "\"COM2:\",\"2400\"\r\n", "COM2:", "19200"},
      {"fields after the second ignored", "\"COM2:\",\"9600\",\"junk\r\n", "COM2:", "9600"},
      {"line feed line ends", "\"COM4:\"\n\"9600\"\n", "COM4:", "9600"},
      {"no line end", "\"COM2:\",\"9600\"", "COM2:", "9600"},
      {"random text with two fields", "bits of, nothing\r\n", "COM3:", "19200"},
  };
  for (const Case& c : cases) {
    SettingsRig t;
    // COM3: is not the default port, so a refused name that stays COM3: shows that the old value
    // was kept and not reset.
    t.port = {"COM3:", "19200"};
    t.dir.write(kPortSettingsFile, c.file);
    // Two fields are enough for Read, even if neither is accepted: "bits of, nothing" leaves both
    // values alone without counting as damage.
    EXPECT_EQ(loadPortSettings(t.core, t.port), SettingsFileRead::Read) << c.legend;
    EXPECT_EQ(t.port.portName, c.port) << c.legend;
    EXPECT_EQ(t.port.baudText, c.baud) << c.legend;
  }
}

TEST(PortSettingsFile, MissingFileChangesNothingAndShowsNothing) {
  SettingsRig t;
  // Neither value is a default, so a reset caused by the missing file would show.
  t.port = {"COM2:", "9600"};
  loadPortSettings(t.core, t.port);
  EXPECT_EQ(t.port.portName, "COM2:");
  EXPECT_EQ(t.port.baudText, "9600");
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(t.row(r), "");
}

TEST(PortSettingsFile, ADamagedFileGivesTheDefaultsWithoutEndingTheProgram) {
  struct Case {
    const char* legend;
    std::function<void(SettingsRig&)> damage;
  } cases[] = {
      {"empty", [](SettingsRig& t) { t.dir.write(kPortSettingsFile, ""); }},
      {"one field", [](SettingsRig& t) { t.dir.write(kPortSettingsFile, "\"COM2:\"\r\n"); }},
      {"a directory", [](SettingsRig& t) { std::filesystem::create_directory(t.dir.file(kPortSettingsFile)); }},
      {"unreadable", [](SettingsRig& t) {
         // The content is valid, so the damage can only come from the failing read.
         t.dir.write(kPortSettingsFile, "\"COM2:\",\"9600\"\r\n");
         t.core.files.faultHook = [](platform::FileOp op, const std::string&) {
           return op == platform::FileOp::Read ? EIO : 0;
         };
       }},
  };
  for (const Case& c : cases) {
    SettingsRig t;
    // Both values differ from the defaults, so the asserts prove that each field is reset, even
    // where the file holds one good field.
    t.port = {"COM3:", "9600"};
    c.damage(t);
    EXPECT_EQ(loadPortSettings(t.core, t.port), SettingsFileRead::Damaged) << c.legend;
    EXPECT_EQ(t.port.portName, "COM1:") << c.legend;
    EXPECT_EQ(t.port.baudText, "19200") << c.legend;
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(t.row(r), "") << c.legend << ": reading shows nothing itself";
  }
}

TEST(PortSettingsFile, DamageIsReportedOnTheMessageLineOncePerRun) {
  SettingsRig t;
  SettingsFileState file;
  EXPECT_TRUE(reportDamagedSettings(t.core, file));
  EXPECT_EQ(t.row(22), kDamagedSettingsMessage);
  // Removes the first message, so that a repeated one would be seen.
  t.core.screen.clear();
  EXPECT_FALSE(reportDamagedSettings(t.core, file));
  EXPECT_EQ(t.row(22), "");
}

TEST(PortSettingsFile, SavesOneQuotedLine) {
  SettingsRig t;
  savePortSettings(t.core, t.port);
  EXPECT_EQ(t.dir.read(kPortSettingsFile), "\"COM1:\",\"19200\"\r\n");
  t.port = {"COM2:", "9600"};
  savePortSettings(t.core, t.port);
  EXPECT_EQ(t.dir.read(kPortSettingsFile), "\"COM2:\",\"9600\"\r\n");
  // 7 characters for the quoted port, 1 comma, 6 for the quoted rate and 2 for the line end make
  // 16. The line saved before was one longer, so nothing of it may be left behind.
  EXPECT_EQ(t.dir.read(kPortSettingsFile).size(), 16u);
}

TEST(PortSettingsFile, AFullDiskWhileSavingKeepsTheOldSettings) {
  SettingsRig t;
  t.dir.write(kPortSettingsFile, "\"COM4:\",\"9600\"\r\n");
  // Opening still works and only writing fails. The old line can survive this only if the existing
  // file is not emptied before the new text is written.
  t.core.files.faultHook = [](platform::FileOp op, const std::string&) {
    return op == platform::FileOp::Write ? ENOSPC : 0;
  };
  t.port = {"COM2:", "19200"};
  EXPECT_THROW(savePortSettings(t.core, t.port), FatalEnd);
  EXPECT_EQ(t.row(23), "Disk full -Program Interrupted");
  EXPECT_EQ(t.dir.read(kPortSettingsFile), "\"COM4:\",\"9600\"\r\n");
}

TEST(PortOpenString, CarriesTheInterruptOptionOfComOneAndTwoOnly) {
  EXPECT_EQ(portOpenString({"COM1:", "19200"}), "COM1:19200,N,8,1,CS0,DS0,CD0,IR4");
  EXPECT_EQ(portOpenString({"COM2:", "9600"}), "COM2:9600,N,8,1,CS0,DS0,CD0,IR3");
  EXPECT_EQ(portOpenString({"COM3:", "19200"}), "COM3:19200,N,8,1,CS0,DS0,CD0");
  EXPECT_EQ(portOpenString({"COM4:", "9600"}), "COM4:9600,N,8,1,CS0,DS0,CD0");
}

TEST(PortSettingsValues, PortNumberAndBaudRateAreZeroForAnyOtherText) {
  // Settings come from the file or the screen, but a caller may set any text:
  // 0 makes the port refuse to open instead of opening at some other rate.
  struct Case {
    PortSettings settings;
    int port;
    int baud;
  } cases[] = {
      {{"COM1:", "19200"}, 1, 19200}, {{"COM4:", "9600"}, 4, 9600}, {{"COM5:", "4800"}, 0, 0},
      {{"com2:", ""}, 0, 0},          {{"COM3:", "9600 "}, 3, 0},   {{"COM2", "38400"}, 0, 0},
  };
  // Port and rate are checked independently: "9600 " with its trailing blank gives rate 0 while
  // COM3: still gives 3, and COM2 without the colon gives 0.
  for (const Case& c : cases) {
    EXPECT_EQ(portNumber(c.settings), c.port) << c.settings.portName;
    EXPECT_EQ(baudRate(c.settings), c.baud) << c.settings.baudText;
  }
}

// A console that remembers the message line each time the screen is shown
// before a wait, so that the last message before the screen is cleared can
// be read.
struct RecordingConsole : testing::ScriptedConsole {
  using ScriptedConsole::ScriptedConsole;
  void present() override { shownMessage = screen->rowTextTrimmed(22); }
  // Has to be set before the first redraw, as present() uses it without a check; the harness does
  // so in its constructor.
  const platform::Screen* screen = nullptr;
  std::string shownMessage;
};

struct ConfigureHarness {
  // dir, keys and clock come before core because core is built from them. settingsFile lives as
  // long as the harness, so several calls of run() count as one program run for the damage
  // message.
  testing::TempDir dir;
  RecordingConsole keys;
  platform::FakeClock clock;
  CoreState core{keys, clock, dir.path()};
  PortSettings port;
  SettingsFileState settingsFile;
  ConfigureHarness() { keys.screen = &core.screen; }

  // Runs the screen on the keys; when they run out before the screen is
  // left, the screen is inspected as it stands.
  bool run(std::initializer_list<std::uint16_t> script) {
    for (auto k : script) keys.push(k);
    // Reading past the last key throws ScriptExhausted. False therefore means that the screen was
    // still open, and true that it returned by itself.
    try {
      configurePort(core, port, settingsFile);
    } catch (const ScriptExhausted&) {
      return false;
    }
    return true;
  }
  // Looks for the row whose cell in column 4 has foreground 0 on background 7 and returns its
  // entry counted from 0: row 6 gives 0 and row 9 gives 3. The result is -1 if no row is
  // highlighted.
  int highlightedEntry() const {
    for (int row = 6; row <= 15; ++row) {
      const platform::Cell& c = core.screen.cell(row, 4);
      if (c.fg == 0 && c.bg == 7) return row - 6;
    }
    return -1;
  }
};

struct ConfigureScreen : ConfigureHarness, ::testing::Test {};

TEST_F(ConfigureScreen, OpensOnTheSavedPortWithTheEntriesFromRowSix) {
  dir.write(kPortSettingsFile, "\"COM4:\",\"9600\"\r\n");
  // Without keys the screen is drawn, asks for a key and stops there.
  EXPECT_FALSE(run({}));
  EXPECT_EQ(highlightedEntry(), 3);
  EXPECT_EQ(core.screen.rowTextTrimmed(6), "   Set Port - COM1:");
  EXPECT_EQ(core.screen.rowTextTrimmed(11), "   Set  9600 Baud (Slow)");
  EXPECT_EQ(core.screen.rowTextTrimmed(13), "   Exit - Keep old settings");
  EXPECT_EQ(core.screen.rowTextTrimmed(14), "");
  // The untrimmed row is compared because the blanks matter: 21 characters of text and six blanks
  // make 27. With 19200 the text is one longer, hence 28 in other tests.
  EXPECT_EQ(core.screen.rowText(22).substr(0, 27), "Port-COM4:  Baud-9600      ");
}

TEST_F(ConfigureScreen, SelectionStopsAtBothEndsAndHomeGoesToTheTop) {
  struct Case {
    std::initializer_list<std::uint16_t> keys;
    int expected;
    const char* legend;
  } cases[] = {
      {{Down, Down, Down, Down, Down, Down, Down, Down, Tab}, 7, "down and tab stop on the last entry"},
      {{Up, ShiftTab}, 0, "up and shift+tab stop on the first"},
      {{Down, Down, Down, Home}, 0, "home"},
      {{Tab, Down, ShiftTab, 'x', F1}, 1, "other keys do nothing"},
  };
  // Without a file the selection starts on entry 0. The last row goes 0, 1, 2, 1 and stays there
  // for the two keys that do nothing. Each row needs a new harness, or it would start with the
  // keys and settings of the one before.
  for (const Case& c : cases) {
    ConfigureHarness fresh;
    EXPECT_FALSE(fresh.run(c.keys));
    EXPECT_EQ(fresh.highlightedEntry(), c.expected) << c.legend;
  }
}

TEST_F(ConfigureScreen, PendingChoicesShowSixBlanksUntilSaved) {
  EXPECT_FALSE(run({Down, Down, Enter}));
  EXPECT_EQ(core.screen.rowText(22).substr(0, 28), "Port-COM3:  Baud-19200      ");
  // Enter changes only the choice shown on the screen; the settings in memory and the file wait
  // for the save.
  EXPECT_EQ(port.portName, "COM1:");
  EXPECT_FALSE(dir.exists(kPortSettingsFile));
}

TEST_F(ConfigureScreen, EscAndExitKeepTheOldSettings) {
  for (bool useEsc : {true, false}) {
    ConfigureHarness fresh;
    fresh.dir.write(kPortSettingsFile, "\"COM3:\",\"9600\"\r\n");
    // Choose COM2: (from COM3:, one up), then leave without saving.
    if (useEsc) {
      EXPECT_TRUE(fresh.run({Up, Enter, Esc}));
    } else {
      // Choosing COM2: leaves the selection on entry 1, and six steps down reach entry 7, Exit.
      EXPECT_TRUE(fresh.run({Up, Enter, Down, Down, Down, Down, Down, Down, Enter}));
    }
    // The message names the settings still in force, COM3:, and not the abandoned choice.
    EXPECT_EQ(fresh.keys.shownMessage, "Port-COM3:  Baud-9600 ** Not Saved **");
    EXPECT_EQ(fresh.port.portName, "COM3:");
    EXPECT_EQ(fresh.dir.read(kPortSettingsFile), "\"COM3:\",\"9600\"\r\n");
  }
}

TEST_F(ConfigureScreen, SaveWritesTheFileAndPausesOneSecond) {
  const std::int64_t start = clock.millis;
  // COM2:, then 9600, then Save & Exit.
  EXPECT_TRUE(run({Down, Enter, Down, Down, Down, Down, Enter, Down, Enter}));
  EXPECT_EQ(dir.read(kPortSettingsFile), "\"COM2:\",\"9600\"\r\n");
  EXPECT_EQ(port.portName, "COM2:");
  EXPECT_EQ(port.baudText, "9600");
  EXPECT_EQ(keys.shownMessage, "Port-COM2:  Baud-9600 ** Saved **");
  // Scripted keys take no time on the fake clock, so the whole difference is the pause.
  EXPECT_EQ(clock.millis - start, 1000);
  EXPECT_EQ(core.screen.rowTextTrimmed(22), "") << "the screen is cleared on the way out";
}

}  // namespace
}  // namespace torvix

namespace torvix {
namespace {

TEST_F(ConfigureScreen, ADamagedFileIsToldOnceAndSavedOver) {
  dir.write(kPortSettingsFile, "");
  EXPECT_FALSE(run({}));
  // The message takes the place of the line with port and rate on row 22.
  EXPECT_EQ(core.screen.rowTextTrimmed(22), kDamagedSettingsMessage);
  EXPECT_EQ(highlightedEntry(), 0) << "the default port";

  // COM2:, then Save & Exit: the damaged file is replaced.
  EXPECT_TRUE(run({Down, Enter, Down, Down, Down, Down, Down, Enter}));
  EXPECT_EQ(dir.read(kPortSettingsFile), "\"COM2:\",\"19200\"\r\n");
  EXPECT_EQ(keys.shownMessage, "Port-COM2:  Baud-19200 ** Saved **");

  // A single field counts as damage again, in the same program run.
  dir.write(kPortSettingsFile, "\"COM2:\"");
  EXPECT_FALSE(run({}));
  // The damage still resets the settings to COM1:, although memory held COM2: from the save; only
  // the message is left out.
  EXPECT_EQ(core.screen.rowText(22).substr(0, 28), "Port-COM1:  Baud-19200      ") << "told once per run";
}

TEST_F(ConfigureScreen, SaveOverADirectorySaysSoAndTheProgramGoesOn) {
  std::filesystem::create_directory(dir.file(kPortSettingsFile));
  // True shows that the failed save leaves the screen in the normal way and not by an exception.
  EXPECT_TRUE(run({Down, Enter, Down, Down, Down, Down, Down, Enter}));
  // COM1: is shown although COM2: was chosen, because a choice that could not be saved does not
  // take effect.
  EXPECT_EQ(keys.shownMessage, "Port-COM1:  Baud-19200 ** Not Saved: TORVIX.CFG is a directory **");
  EXPECT_TRUE(std::filesystem::is_directory(dir.file(kPortSettingsFile)));
  EXPECT_EQ(core.screen.rowTextTrimmed(23), "") << "no fatal message";
}

}  // namespace
}  // namespace torvix
