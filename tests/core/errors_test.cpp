#include "shell/errors.h"

#include <gtest/gtest.h>

#include "shell/file_ops.h"
#include "support/test_program.h"

namespace torvix {
namespace {

using torvix::testing::TestProgram;

TEST(ErrorHandler, ContinuingCodesReturnAndFatalCodesEndWithTheirMessageOnRow23) {
  struct Case {
    int code;
    const char* message;  // nullptr: work goes on
  } cases[] = {
      {6, nullptr},
      {53, nullptr},
      {61, "Disk full -Program Interrupted"},
      {62, "Read file past end -Program Interrupted"},
      {64, "Bad file name -Program Interrupted"},
      {67, "Too many files -Program Interrupted"},
      {70, "Disk Write protected -Program Interrupted"},
      {71, "Drive not ready -Program Interrupted"},
      {72, "Disk media error -Program Interrupted"},
      {76, "Disk path not found -Program Interrupted"},
  };
  for (const Case& c : cases) {
    TestProgram t;
    t.program.screen.locate(10, 1);
    bool ended = false;
    try {
      handleError(t.program, static_cast<ErrorCode>(c.code), 1234);
    } catch (const FatalEnd& fatal) {
      ended = true;
      EXPECT_EQ(fatal.code, c.code);
    }
    EXPECT_EQ(ended, c.message != nullptr) << c.code;
    EXPECT_EQ(t.row(23), c.message ? c.message : "") << c.code;
    for (int r = 1; r <= 25; ++r)
      if (r != 23) {
        EXPECT_EQ(t.row(r), "") << "code " << c.code << " row " << r;
      }
  }
}

TEST(ErrorHandler, ChecksumCodesPrintAtTheCursorAndEndTheLine) {
  TestProgram t;
  auto& screen = t.program.screen;
  screen.locate(7, 1);
  screen.print("Flt# 12 - F00012.CSV");
  raiseProgramError(t.program, ErrorCode::BadRecordChecksum);
  raiseProgramError(t.program, ErrorCode::BadLineChecksum);
  raiseProgramError(t.program, ErrorCode::BadFlightHeaderChecksum);
  EXPECT_EQ(t.row(7), "Flt# 12 - F00012.CSVERROR - Bad Record CRC");
  EXPECT_EQ(t.row(8), "ERROR - Bad Line CRC");
  EXPECT_EQ(t.row(9), "ERROR - Bad Flight Header CRC");
  EXPECT_EQ(screen.cursorRow(), 10);
}

TEST(ErrorHandler, UnknownCodeGivesTheLocationReportOnRow14) {
  TestProgram t;
  EXPECT_THROW(handleError(t.program, static_cast<ErrorCode>(9), 1234), FatalEnd);
  const std::string row = t.row(14);
  EXPECT_EQ(row.substr(1, 11), "Pgrm-cntr :");
  EXPECT_EQ(row.substr(12, 6), " 1234 ");
  EXPECT_EQ(row.substr(18, 10), std::string(10, ' '));
  EXPECT_EQ(row.substr(28), " 9");
}

TEST(ErrorHandler, MissingFileClearsFileFoundSilently) {
  TestProgram t;
  EXPECT_FALSE(probeFile(t.program, "NOPE.DAT", 1));
  t.dir.write("HERE.DAT", "");
  EXPECT_TRUE(probeFile(t.program, "HERE.DAT", 1));
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(t.row(r), "");
}

TEST(ErrorHandler, FatalEndKeepsWhatWasWrittenAndClosesTheFiles) {
  TestProgram t;
  t.program.files.faultHook = [](platform::FileOp op, const std::string&) {
    return op == platform::FileOp::Write ? ENOSPC : 0;
  };
  platform::File csv;
  ASSERT_TRUE(openFile(t.program, csv, "F00001.CSV", platform::OpenMode::Create, 1));
  t.program.files.faultHook = nullptr;
  ASSERT_TRUE(writeFile(t.program, csv, "heading\r\n", 1));
  ASSERT_EQ(csv.flush(), ErrorCode::None);
  t.program.files.faultHook = [](platform::FileOp op, const std::string&) {
    return op == platform::FileOp::Write ? ENOSPC : 0;
  };
  EXPECT_THROW(writeFile(t.program, csv, std::string(70000, 'x'), 2), FatalEnd);
  EXPECT_EQ(t.row(23), "Disk full -Program Interrupted") << "the failure is reported";
  EXPECT_FALSE(csv.isOpen());
  EXPECT_EQ(t.dir.read("F00001.CSV"), "heading\r\n");
}

TEST(ErrorHandler, AFailureWhileHandlingEndsAtOnceWithOneLine) {
  TestProgram t;
  t.program.errors.handling = true;  // as inside a recovery step
  EXPECT_THROW(handleError(t.program, ErrorCode::FileNotFound, 2001), FatalEnd);
  EXPECT_NE(t.row(14).find("2001"), std::string::npos);
  EXPECT_NE(t.row(14).find(" 53"), std::string::npos);
}

}  // namespace
}  // namespace torvix
