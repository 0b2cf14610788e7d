// The presenter: the decoder's events drawn as the screen has always shown
// them, and the error handler's view while a decoding runs.
#include "present/decode_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_core.h"

namespace torvix {
namespace {

using torvix::testing::TestCore;

TEST(DecodeScreen, ChecksumFailuresPrintAtTheCursorAndEndTheLine) {
  TestCore t;
  DecodeScreen screen(t.core, DecodeMode::Headless);
  t.core.screen.locate(7, 1);
  t.core.screen.print("Flt# 12 - F00012.CSV");
  screen.badRecord();
  screen.headerLineRefused(HeaderLine{});
  FlightHeader refused;
  refused.checksum = 37;
  screen.flightHeaderRefused(refused);
  EXPECT_EQ(t.row(7), "Flt# 12 - F00012.CSVERROR - Bad Record CRC");
  EXPECT_EQ(t.row(8), "ERROR - Bad Line CRC");
  EXPECT_EQ(t.row(9), "LineCS= 37");
  EXPECT_EQ(t.row(10), "ERROR - Bad Flight Header CRC");
  EXPECT_EQ(t.core.screen.cursorRow(), 11);
}

// Keeps what the handler tells it.
class KeptFailures final : public DecodeEvents {
 public:
  void fatalFailure(ErrorCode, ErrorLocation, std::string_view message) override { told.emplace_back(message); }
  void fileFailure(std::string_view lines, bool) override { told.emplace_back(lines); }
  std::vector<std::string> told;
};

// While a decoding runs its events are the handler's view; after it, the
// screen is again.
TEST(DecodeScreen, AFailureViewScopeLendsTheHandlerToADecodingsEvents) {
  TestCore t;
  KeptFailures kept;
  {
    const FailureViewScope scope(t.core.errors, kept);
    reportFileFailure(t.core.errors, "Cannot create F00001.CSV: no room left on the disk");
    EXPECT_THROW(handleError(t.core.errors, ErrorCode::DiskFull, ErrorLocation::WriteRow), FatalEnd);
  }
  EXPECT_EQ(kept.told, (std::vector<std::string>{"Cannot create F00001.CSV: no room left on the disk",
                                                 "Disk full -Program Interrupted"}));
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(t.row(r), "") << "nothing reached the screen";
  reportFileFailure(t.core.errors, "shown");
  EXPECT_EQ(t.row(1), "shown");
}

}  // namespace
}  // namespace torvix
