/*
 * Feeds error codes to the handler and reads the outcome from three places: whether FatalEnd is
 * thrown, what stands on the screen rows, and what the handler's state holds afterwards. Codes
 * that let work go on return without drawing, the disk failures tried end with a message on row
 * 23, and an unknown code ends with a report on row 14. The state's handling flag links the tests:
 * it is set while the handler works, and an error met while it is set is fatal even if its code
 * would otherwise go on. Disk failures are produced through the fault hook of the core's files.
 */
#include "core/errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "core/file_ops.h"
#include "support/test_core.h"

namespace torvix {
namespace {

using torvix::testing::TestCore;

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
    TestCore t;
    // The cursor starts on another row, so a message on row 23 shows that the handler chooses its
    // place itself.
    t.core.screen.locate(10, 1);
    bool ended = false;
    try {
      handleError(t.core, static_cast<ErrorCode>(c.code), ErrorLocation::WriteChunk);
    } catch (const FatalEnd& fatal) {
      ended = true;
      EXPECT_EQ(fatal.code, c.code);
    }
    EXPECT_EQ(ended, c.message != nullptr) << c.code;
    EXPECT_EQ(t.row(23), c.message ? c.message : "") << c.code;
    // The remaining rows must stay blank, both for codes that go on and for the fatal ones.
    for (int r = 1; r <= 25; ++r)
      if (r != 23) {
        EXPECT_EQ(t.row(r), "") << "code " << c.code << " row " << r;
      }
  }
}

// Work done on another thread tells from endsTheProgram whether to go on.
// Every code (all lie below 256, None included) is tried.
TEST(ErrorHandler, EndsTheProgramExactlyWhenTheHandlerDoes) {
  for (int number = 0; number <= 255; ++number) {
    const auto code = static_cast<ErrorCode>(number);
    // A new core for each code, so that neither the screen nor the state left by one fatal end can
    // sway the next.
    TestCore t;
    bool ended = false;
    try {
      handleError(t.core, code, ErrorLocation::WriteRow);
    } catch (const FatalEnd&) {
      ended = true;
    }
    EXPECT_EQ(endsTheProgram(code), ended) << number;
  }
}

// The checksum codes are the decoder's to tell; the handler lets work go
// on after them and draws nothing itself.
TEST(ErrorHandler, ChecksumCodesGoOnAndHaveTheirLinesInTheTable) {
  TestCore t;
  for (const ErrorCode code :
       {ErrorCode::BadRecordChecksum, ErrorCode::BadLineChecksum, ErrorCode::BadFlightHeaderChecksum}) {
    EXPECT_NO_THROW(handleError(t.core, code, ErrorLocation::BadRecord));
  }
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(t.row(r), "");
  EXPECT_EQ(checksumFailureLine(ErrorCode::BadRecordChecksum), "ERROR - Bad Record CRC");
  EXPECT_EQ(checksumFailureLine(ErrorCode::BadLineChecksum), "ERROR - Bad Line CRC");
  EXPECT_EQ(checksumFailureLine(ErrorCode::BadFlightHeaderChecksum), "ERROR - Bad Flight Header CRC");
  // A code that is not a checksum failure has no line, so the caller gets an empty text.
  EXPECT_EQ(checksumFailureLine(ErrorCode::DiskFull), "");
}

// Without a view the handler still decides and counts: a fatal code ends
// the work, a file's failure is counted with its first line kept.
TEST(ErrorHandler, DecidesAndCountsWithoutAView) {
  ErrorHandlerState errors;
  EXPECT_THROW(handleError(errors, ErrorCode::DiskFull, ErrorLocation::WriteRow), FatalEnd);
  // The flag must be down again although the handler left by an exception; left up, the next
  // harmless code would end the work too.
  EXPECT_FALSE(errors.handling);
  // The text before the line break is what stays as the last failure; the second line is dropped.
  reportFileFailure(errors, "Remove Multiple Flight Files named: F00001$$.CSV\n then Re-process DataFile named: R.DAT");
  // An uncounted report changes neither figure: after two calls the count is 1 and the first text
  // still stands.
  reportFileFailure(errors, "a notice", /*counted=*/false);
  EXPECT_EQ(errors.fileFailures, 1);
  EXPECT_EQ(errors.lastFileFailure, "Remove Multiple Flight Files named: F00001$$.CSV");
}

TEST(ErrorHandler, UnknownCodeGivesTheLocationReportOnRow14) {
  TestCore t;
  EXPECT_THROW(handleError(t.core, static_cast<ErrorCode>(9), ErrorLocation::ReadSerial), FatalEnd);
  // The report has fixed places: the label at 1 to 11, the location's number at 12 to 17 (2020 for
  // ReadSerial), ten blanks, then the code from 28 on, with a blank in front as for any number
  // shown here.
  const std::string row = t.row(14);
  EXPECT_EQ(row.substr(1, 11), "Pgrm-cntr :");
  EXPECT_EQ(row.substr(12, 6), " 2020 ");
  EXPECT_EQ(row.substr(18, 10), std::string(10, ' '));
  EXPECT_EQ(row.substr(28), " 9");
}

TEST(ErrorHandler, MissingFileClearsFileFoundSilently) {
  TestCore t;
  EXPECT_FALSE(probeFile(t.core.files, t.core.errors, "NOPE.DAT", ErrorLocation::ProbeDataName));
  // An empty file counts as found; existence decides, not size.
  t.dir.write("HERE.DAT", "");
  EXPECT_TRUE(probeFile(t.core.files, t.core.errors, "HERE.DAT", ErrorLocation::ProbeDataName));
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(t.row(r), "");
}

TEST(ErrorHandler, FatalEndLeavesTheFilesOpenAndClosingThemKeepsWhatWasWritten) {
  TestCore t;
  // Fails writes alone and lets other operations through, so the file below can still be created
  // on the full disk.
  auto diskFull = [](platform::FileOp op, const std::string&) { return op == platform::FileOp::Write ? ENOSPC : 0; };
  t.core.files.faultHook = diskFull;
  platform::File csv;
  ASSERT_TRUE(openFile(t.core.files, t.core.errors, csv, "F00001.CSV", platform::OpenMode::Create, ErrorLocation::OpenFlightFile));
  t.core.files.faultHook = nullptr;
  ASSERT_TRUE(writeFile(t.core.errors, csv, "heading\r\n", ErrorLocation::WriteHeading));
  // Flushed while the hook is off, so the heading is in the file before the disk fills up again.
  ASSERT_EQ(csv.flush(), ErrorCode::None);
  t.core.files.faultHook = diskFull;
  // One byte more than the buffer holds forces a write to the disk inside writeFile; a shorter
  // text could wait in the buffer and the error would not show until later.
  const std::string overOneBuffer(platform::File::kWriteBufferSize + 1, 'x');
  EXPECT_THROW(writeFile(t.core.errors, csv, overOneBuffer, ErrorLocation::WriteRow), FatalEnd);
  EXPECT_EQ(t.row(23), "Disk full -Program Interrupted") << "the failure is reported";
  EXPECT_TRUE(csv.isOpen()) << "closing is main's job, not the handler's";
  // What main does on the way out; the disk is still full.
  t.core.files.closeAll();
  EXPECT_FALSE(csv.isOpen());
  // Closing with the disk still full neither loses the flushed heading nor adds any of the x
  // bytes.
  EXPECT_EQ(t.dir.read("F00001.CSV"), "heading\r\n");
}

TEST(ErrorHandler, AFailureWhileHandlingEndsAtOnceWithOneLine) {
  TestCore t;
  t.core.errors.handling = true;  // as inside a recovery step
  // Code 53 returns in the first test; here the raised flag alone makes it fatal, and the report
  // names location 2010.
  EXPECT_THROW(handleError(t.core, ErrorCode::FileNotFound, ErrorLocation::OpenSettings), FatalEnd);
  EXPECT_NE(t.row(14).find("2010"), std::string::npos);
  EXPECT_NE(t.row(14).find(" 53"), std::string::npos);
}

TEST(ErrorHandler, DeviceCodesReopenTheSerialPortOnlyWhileTheHookIsInstalled) {
  const ErrorCode deviceCodes[] = {ErrorCode::DeviceIoError, ErrorCode::DeviceTimeout, ErrorCode::DeviceFault,
                                   ErrorCode::ReceiveBufferOverflow};
  const ErrorCode otherCodes[] = {ErrorCode::NumericOverflow, ErrorCode::FileNotFound, ErrorCode::BadLineChecksum};
  TestCore t;
  int reopens = 0;
  bool handlingDuringReopen = false;
  {
    // The hook lives as long as this block. The lambda refers to variables declared before the
    // hook, so they outlive it.
    SerialReopenHook hook(t.core.errors, [&] {
      ++reopens;
      handlingDuringReopen = t.core.errors.handling;
    });
    for (ErrorCode code : deviceCodes) {
      const int before = reopens;
      handleError(t.core, code, ErrorLocation::ReadSerial);
      EXPECT_EQ(reopens, before + 1) << errorNumber(code);
    }
    EXPECT_TRUE(handlingDuringReopen) << "a failure inside the reopen is a failure while handling";
    EXPECT_FALSE(t.core.errors.handling);
    // These codes let work go on as well, but the count must stay at the four from the loop above.
    for (ErrorCode code : otherCodes) handleError(t.core, code, ErrorLocation::ReadSerial);
    EXPECT_EQ(reopens, 4) << "only the device codes reopen the port";
  }
  EXPECT_FALSE(t.core.errors.reopenSerialPort) << "the hook goes with its owner";
  for (ErrorCode code : deviceCodes) {
    // Without a hook the device codes still return; an empty callback must not be called.
    EXPECT_NO_THROW(handleError(t.core, code, ErrorLocation::ReadSerial)) << errorNumber(code);
  }
  EXPECT_EQ(reopens, 4) << "no download running: nothing to reopen";
  EXPECT_EQ(t.row(14), "") << "and nothing to report";
}

}  // namespace
}  // namespace torvix
