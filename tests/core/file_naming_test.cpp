/*
 * Creates files in a test directory and checks which name the next output file gets. A name is a
 * stem, a suffix from a series of 53 and an extension; the first free one is opened and existing
 * files are left alone. Data files take their stem from the date and flight files from the flight
 * number in five digits. The openers work through the core's fileWork(), which leaves the suffix,
 * the flight file names and the message of an exhausted series in core.naming, where the tests
 * read them back.
 */
#include "core/file_naming.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_core.h"

namespace torvix {
namespace {

using testing::TestCore;

struct FileNaming : ::testing::Test {
  TestCore t;
  CoreState& core = t.core;
  platform::File file;
  // Occupies the first `count` names of a series with empty files; with kNameSeriesLength no free
  // name is left.
  void createAll(const std::string& stem, const std::string& ext, int count) {
    for (int k = 0; k < count; ++k) t.dir.write(stem + seriesSuffix(k) + ext, "");
  }
};

// One name without a suffix, 26 with one letter and 26 from AA to AZ make 53 values, numbered 0 to
// 52.
TEST(SeriesSuffix, RunsThroughFiftyThreeValues) {
  EXPECT_EQ(seriesSuffix(0), "");
  EXPECT_EQ(seriesSuffix(1), "A");
  EXPECT_EQ(seriesSuffix(26), "Z");
  EXPECT_EQ(seriesSuffix(27), "AA");
  EXPECT_EQ(seriesSuffix(52), "AZ");
}

TEST_F(FileNaming, DataFilesFollowTheSeriesAndAreCreatedEmpty) {
  // 2 July 2003; the first, second, 27th and 28th download of the day.
  const std::pair<int, const char*> cases[] = {{0, "R030702.DAT"}, {1, "R030702A.DAT"},
                                               {26, "R030702Z.DAT"}, {27, "R030702AA.DAT"}};
  for (auto [existing, expected] : cases) {
    // A directory of its own for each case, since files from the case before would shift the
    // expected suffix. The existing files hold "x", so reading an empty file proves that a new one
    // was made.
    TestCore fresh;
    for (int k = 0; k < existing; ++k) fresh.dir.write("R030702" + seriesSuffix(k) + ".DAT", "x");
    platform::File data;
    std::string newDataFileName;
    ASSERT_TRUE(openNewDataFile(fresh.core.fileWork(), data, newDataFileName)) << expected;
    EXPECT_EQ(newDataFileName, expected);
    EXPECT_TRUE(data.isOpen());
    EXPECT_EQ(data.close(), ErrorCode::None);
    EXPECT_EQ(fresh.dir.read(expected), "");
  }
}

TEST_F(FileNaming, AnEmptyFileOccupiesItsNameAndGapsAreFilled) {
  t.dir.write("R030702.DAT", "");
  t.dir.write("R030702B.DAT", "keep");
  std::string newDataFileName;
  // The plain name and B are taken, so the search stops at A, the gap, and does not go on after
  // the last used name.
  ASSERT_TRUE(openNewDataFile(core.fileWork(), file, newDataFileName));
  EXPECT_EQ(newDataFileName, "R030702A.DAT");
  EXPECT_EQ(core.naming.fileNameSuffix, "A");
  EXPECT_EQ(t.dir.read("R030702B.DAT"), "keep");
}

TEST_F(FileNaming, ExhaustedDataSeriesShowsOneLineAndCreatesNothing) {
  createAll("R030702", ".DAT", kNameSeriesLength);
  // Preset to another name to show that a failed call leaves the caller's variable as it was.
  std::string newDataFileName = "R030701.DAT";
  core.screen.locate(5, 1);
  EXPECT_FALSE(openNewDataFile(core.fileWork(), file, newDataFileName));
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(newDataFileName, "R030701.DAT");
  EXPECT_EQ(t.row(5), "Remove Multiple Data Files named: R030702$$.DAT");
  EXPECT_EQ(t.row(6), "");
  // The download shows the same line again at the menu.
  EXPECT_EQ(core.naming.exhaustedMessage, "Remove Multiple Data Files named: R030702$$.DAT");
  // Another day's stem has its whole series free, so this search succeeds at once.
  EXPECT_TRUE(findFreeFileName(core.fileWork(), "R030703", ".DAT"));
  EXPECT_EQ(core.naming.exhaustedMessage, "") << "a search that finds a name forgets the message";
}

TEST_F(FileNaming, FlightNumbersInFiveDigitsAndARepeatGetsTheNextSuffix) {
  const std::pair<std::uint16_t, const char*> cases[] = {{0, "F00000.CSV"}, {7, "F00007.CSV"}, {65535, "F65535.CSV"}};
  for (auto [number, expected] : cases) {
    // Slot 3 is written anew in each turn, and the file is closed at the end so that the same
    // object can be opened again.
    auto name = openFlightOutputFile(core.fileWork(), file, 3, number, "R030702.DAT");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->name, expected);
    EXPECT_EQ(name->suffix, "");
    EXPECT_EQ(core.naming.flightFileName[3], expected);
    EXPECT_EQ(file.close(), ErrorCode::None);
  }
  // F00007.CSV remains from the loop, so flight 7 in another slot moves on to suffix A.
  auto again = openFlightOutputFile(core.fileWork(), file, 4, 7, "R030702.DAT");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->name, "F00007A.CSV");
  EXPECT_EQ(again->suffix, "A");
  EXPECT_EQ(core.naming.flightFileName[4], "F00007A.CSV");
  EXPECT_EQ(core.naming.fileNameSuffix, "A");
  EXPECT_TRUE(file.isOpen());
}

// A name in use in any form is passed over: a dangling link named like the
// flight file must not send the flight elsewhere.
TEST_F(FileNaming, ALinkOccupiesItsNameEvenWhenItLeadsNowhere) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need a privilege on Windows (and this C++ library makes none)";
#endif
  // The link's target does not exist, so a plain existence test, which follows links, would call
  // the name free.
  std::filesystem::create_symlink(t.dir.path() + "/outside/F00012.CSV", t.dir.file("F00012.CSV"));
  auto name = openFlightOutputFile(core.fileWork(), file, 0, 12, "R030702.DAT");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->name, "F00012A.CSV");
  ASSERT_EQ(file.write("flight"), ErrorCode::None);
  EXPECT_EQ(file.close(), ErrorCode::None);
  EXPECT_EQ(t.dir.read("F00012A.CSV"), "flight");
  EXPECT_FALSE(std::filesystem::exists(t.dir.path() + "/outside"));
}

TEST_F(FileNaming, FlightFileIsOpenedWithoutTruncation) {
  // The CSV writer seeks back into its file: the mode must allow it.
  auto name = openFlightOutputFile(core.fileWork(), file, 0, 12, "R030702.DAT");
  ASSERT_TRUE(name);
  ASSERT_EQ(file.write("abcdef"), ErrorCode::None);
  // Going back to offset 2 and writing "X" replaces the "c" and keeps what follows: abcdef becomes
  // abXdef.
  ASSERT_EQ(file.seek(2), ErrorCode::None);
  ASSERT_EQ(file.write("X"), ErrorCode::None);
  EXPECT_EQ(file.close(), ErrorCode::None);
  EXPECT_EQ(t.dir.read("F00012.CSV"), "abXdef");
}

TEST_F(FileNaming, ExhaustedFlightSeriesShowsTwoLinesAndLeavesNoName) {
  createAll("F00007", ".CSV", kNameSeriesLength);
  // Gives the last name of the series some content, so that overwriting it would be noticed.
  t.dir.write("F00007AZ.CSV", "last one");
  core.screen.locate(8, 1);
  EXPECT_FALSE(openFlightOutputFile(core.fileWork(), file, 5, 7, "R030702.DAT"));
  EXPECT_FALSE(file.isOpen());
  // The slot stays empty, so no later step can take a file name from it.
  EXPECT_EQ(core.naming.flightFileName[5], "");
  EXPECT_EQ(t.row(8), "Remove Multiple Flight Files named: F00007$$.CSV");
  EXPECT_EQ(t.row(9), " then Re-process DataFile named: R030702.DAT");
  EXPECT_EQ(t.dir.read("F00007AZ.CSV"), "last one");
}

}  // namespace
}  // namespace torvix
