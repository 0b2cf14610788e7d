#include "download/file_naming.h"

#include <gtest/gtest.h>

#include "support/test_program.h"

namespace torvix {
namespace {

using testing::TestProgram;

struct FileNaming : ::testing::Test {
  TestProgram t;
  Program& p = t.program;
  void createAll(const std::string& stem, const std::string& ext, int count) {
    for (int k = 0; k < count; ++k) t.dir.write(stem + seriesSuffix(k) + ext, "");
  }
};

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
    TestProgram fresh;
    for (int k = 0; k < existing; ++k) fresh.dir.write("R030702" + seriesSuffix(k) + ".DAT", "x");
    platform::File file;
    ASSERT_TRUE(openNewDataFile(fresh.program, file)) << expected;
    EXPECT_EQ(fresh.program.shared.newDataFileName, expected);
    EXPECT_TRUE(file.isOpen());
    file.close();
    EXPECT_EQ(fresh.dir.read(expected), "");
  }
}

TEST_F(FileNaming, AnEmptyFileOccupiesItsNameAndGapsAreFilled) {
  t.dir.write("R030702.DAT", "");
  t.dir.write("R030702B.DAT", "keep");
  platform::File file;
  ASSERT_TRUE(openNewDataFile(p, file));
  EXPECT_EQ(p.shared.newDataFileName, "R030702A.DAT");
  EXPECT_EQ(p.naming.fileNameSuffix, "A");
  EXPECT_EQ(t.dir.read("R030702B.DAT"), "keep");
}

TEST_F(FileNaming, ExhaustedDataSeriesShowsOneLineAndCreatesNothing) {
  createAll("R030702", ".DAT", kNameSeriesLength);
  p.shared.newDataFileName = "R030701.DAT";
  p.screen.locate(5, 1);
  platform::File file;
  EXPECT_FALSE(openNewDataFile(p, file));
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(p.shared.newDataFileName, "R030701.DAT");
  EXPECT_EQ(t.row(5), "Remove Multiple Data Files named: R030702$$.DAT");
  EXPECT_EQ(t.row(6), "");
}

TEST_F(FileNaming, FlightNumbersInFiveDigitsAndARepeatGetsTheNextSuffix) {
  const std::pair<std::uint16_t, const char*> cases[] = {{0, "F00000.CSV"}, {7, "F00007.CSV"}, {65535, "F65535.CSV"}};
  for (auto [number, expected] : cases) {
    auto name = openFlightOutputFile(p, 3, number);
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, expected);
    EXPECT_EQ(p.naming.flightFileName[3], expected);
    p.output.flightFile.close();
  }
  auto again = openFlightOutputFile(p, 4, 7);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, "F00007A.CSV");
  EXPECT_EQ(p.naming.flightFileName[4], "F00007A.CSV");
  EXPECT_EQ(p.naming.fileNameSuffix, "A");
  EXPECT_TRUE(p.output.flightFile.isOpen());
}

TEST_F(FileNaming, FlightFileIsOpenedWithoutTruncation) {
  // The CSV writer seeks back into its file: the mode must allow it.
  auto name = openFlightOutputFile(p, 0, 12);
  ASSERT_TRUE(name);
  ASSERT_EQ(p.output.flightFile.write("abcdef"), ErrorCode::None);
  ASSERT_EQ(p.output.flightFile.seek(2), ErrorCode::None);
  ASSERT_EQ(p.output.flightFile.write("X"), ErrorCode::None);
  p.output.flightFile.close();
  EXPECT_EQ(t.dir.read("F00012.CSV"), "abXdef");
}

TEST_F(FileNaming, ExhaustedFlightSeriesShowsTwoLinesAndLeavesNoName) {
  createAll("F00007", ".CSV", kNameSeriesLength);
  t.dir.write("F00007AZ.CSV", "last one");
  p.shared.selectedFile = "R030702.DAT";
  p.screen.locate(8, 1);
  EXPECT_FALSE(openFlightOutputFile(p, 5, 7));
  EXPECT_FALSE(p.output.flightFile.isOpen());
  EXPECT_EQ(p.naming.flightFileName[5], "");
  EXPECT_EQ(t.row(8), "Remove Multiple Flight Files named: F00007$$.CSV");
  EXPECT_EQ(t.row(9), " then Re-process DataFile named: R030702.DAT");
  EXPECT_EQ(t.dir.read("F00007AZ.CSV"), "last one");
}

}  // namespace
}  // namespace torvix
