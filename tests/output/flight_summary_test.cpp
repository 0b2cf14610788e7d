#include "output/flight_summary.h"

#include <gtest/gtest.h>

#include "support/test_program.h"

namespace torvix {
namespace {

using testing::TestProgram;

TEST(SummaryFileName, NameUpToTheFirstDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"R990704.DAT", "R990704.TXT"}, {"NODOT", "NODOT.TXT"}, {"A.B.DAT", "A.TXT"}, {"./R1.DAT", "R1.TXT"}};
  for (auto [selected, summary] : cases) EXPECT_EQ(summaryFileName(selected), summary) << selected;
}

struct FlightSummary : ::testing::Test {
  TestProgram t;
  Program& p = t.program;
};

TEST_F(FlightSummary, OneLinePerDirectoryEntry) {
  p.shared.selectedFile = "R990704.DAT";
  t.dir.write("R990704.TXT", std::string(500, 'x'));  // replaced, nothing of it left
  p.decoder.directory.entries.resize(2);
  p.decoder.flightTable[0] = {12, 7, 4, 99, 10, 23, 45, 6};
  p.naming.flightFileName[0] = "F00012.CSV";
  p.output.flightDurationText[0] = "  1.50 Hours";
  // Entry 1 was not decoded: only what this decoding learned.
  writeFlightSummary(p);
  EXPECT_EQ(t.dir.read("R990704.TXT"),
            "Flt# 12 - F00012.CSV   1.50 Hours  07/04/99 10:23:45   Interval 6 Sec\r\n"
            "Flt# 0 -    00/00/00 00:00:00   Interval 0 Sec\r\n");
}

TEST_F(FlightSummary, EmptyDirectoryGivesAnEmptyFile) {
  p.shared.selectedFile = "NODOT";
  writeFlightSummary(p);
  ASSERT_TRUE(t.dir.exists("NODOT.TXT"));
  EXPECT_EQ(t.dir.read("NODOT.TXT"), "");
}

}  // namespace
}  // namespace torvix
