/*
 * Checks the text file that sums up a data file's flight directory, one line per entry, and how
 * its name is derived. Since the summary name keeps only the part before the first dot, different
 * inputs can share one, and firstWithSameSummary gives for each input the index of the earliest
 * that does.
 */
#include "output/flight_summary.h"

#include <gtest/gtest.h>

#include "support/test_core.h"

namespace torvix {
namespace {

using testing::TestCore;

TEST(SummaryFileName, NameUpToTheFirstDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"R990704.DAT", "R990704.TXT"}, {"NODOT", "NODOT.TXT"}, {"A.B.DAT", "A.TXT"}, {"./R1.DAT", "R1.TXT"}};
  for (auto [selected, summary] : cases) EXPECT_EQ(summaryFileName(selected), summary) << selected;
}

TEST(SummaryFileName, AnInputWhoseSummaryAnEarlierOneTookPointsToThatOne) {
  const std::vector<std::string> inputs = {"a/R1.DAT", "N1.2023.DAT", "b/R1.DAT", "N1.2024.DAT",
                                           "r1.dat",   "H.PDB",       "H.DAT",    "a/R1.DAT"};
#ifdef _WIN32
  const std::size_t lowerCaseR1 = 0;  // r1.TXT is R1.TXT on Windows
#else
  const std::size_t lowerCaseR1 = 4;
#endif
  // a/R1.DAT and b/R1.DAT both give R1.TXT, so index 2 points to 0; an input with no earlier match
  // gives its own index, as H.PDB gives 5.
  EXPECT_EQ(firstWithSameSummary(inputs), (std::vector<std::size_t>{0, 1, 0, 1, lowerCaseR1, 5, 5, 0}));
}

struct FlightSummary : ::testing::Test {
  TestCore t;
  std::array<std::string, kMaxFlights> durations{};
};

TEST_F(FlightSummary, OneLinePerDirectoryEntry) {
  t.dir.write("R990704.TXT", std::string(500, 'x'));  // replaced, nothing of it left
  // Entry 1 stays all zero, which gives the second line its zero number, date and interval.
  std::array<FlightTableRow, 2> flights{};
  flights[0] = {12, 7, 4, 99, 10, 23, 45, 6};
  t.core.naming.flightFileName[0] = "F00012.CSV";
  durations[0] = "  1.50 Hours";
  // Entry 1 was not decoded: only what this decoding learned.
  writeFlightSummary(t.core.fileWork(), "R990704.DAT", flights, durations);
  EXPECT_EQ(t.dir.read("R990704.TXT"),
            "Flt# 12 - F00012.CSV   1.50 Hours  07/04/99 10:23:45   Interval 6 Sec\r\n"
            "Flt# 0 -    00/00/00 00:00:00   Interval 0 Sec\r\n");
}

TEST_F(FlightSummary, EmptyDirectoryGivesAnEmptyFile) {
  writeFlightSummary(t.core.fileWork(), "NODOT", {}, durations);
  ASSERT_TRUE(t.dir.exists("NODOT.TXT"));
  EXPECT_EQ(t.dir.read("NODOT.TXT"), "");
}

}  // namespace
}  // namespace torvix
