/*
 * Checks the transcript that LineTranscript writes to a stream while it observes a screen. Text
 * goes in through the screen's print calls, and the observer turns rows into lines, joining those
 * that the screen wrapped. A line still open is written by flush, and the message of a fatal end
 * is held back for takeHeldLine. The observer has to be attached before printing and detached
 * before the transcript is destroyed, since the screen keeps a plain pointer to it.
 */
#include "core/line_transcript.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/errors.h"
#include "support/captured_stream.h"
#include "support/test_core.h"

namespace torvix {
namespace {

using testing::TestCore;

// The screen lines a piece of screen work leaves in the transcript.
struct Transcribed {
  // The order of these members matters: the transcript is built from the screen and the stream, so
  // both must be declared before it and are destroyed after it.
  TestCore t;
  testing::CapturedStream out;
  LineTranscript transcript{t.core.screen, out.stream()};
  Transcribed() { t.core.screen.setObserver(&transcript); }
  // The destructor body runs before the members are destroyed, so the screen has let go of the
  // transcript by the time that goes.
  ~Transcribed() { t.core.screen.setObserver(nullptr); }
  std::string text() {
    // Without the flush a line that was printed but not ended would be absent from the text.
    transcript.flush();
    return out.text();
  }
};

TEST(LineTranscript, KeepsALineWholeWhereTheScreenWrapsIt) {
  // These figures take 60 columns. The 22 characters of the error message bring the line to 82, so
  // the screen wraps its last two.
  const std::string progress = "Flt# 344 -  F00344.CSV  10/09/20 09:40:42   0.02 Hours   28 ";
  // Two full rows of 80 and one of 10.
  const std::string longLine(170, 'x');
  const struct {
    const char* legend;
    std::string printed;
    std::string expected;
  } cases[] = {
      {"short line", "QMX830  Ver 3.0", "QMX830  Ver 3.0\n"},
      {"message after the progress figures", progress + "ERROR - Bad Record CRC",
       progress + "ERROR - Bad Record CRC\n"},
      {"three rows", longLine, longLine + "\n"},
      {"exactly 80 columns", std::string(80, 'y'), std::string(80, 'y') + "\n"},
  };
  for (const auto& c : cases) {
    Transcribed s;
    s.t.core.screen.printLine(c.printed);
    // The second line shows where the first one ended. For the text of exactly 80 columns it also
    // shows that a full row adds no blank line and is not joined to the next.
    s.t.core.screen.printLine("next");
    EXPECT_EQ(s.text(), c.expected + "next\n") << c.legend;
  }
  Transcribed s;
  s.t.core.screen.print(longLine);
  EXPECT_EQ(s.text(), longLine + "\n") << "an unfinished wrapped line is written whole at the end";
}

// The progress line is printed without an end, as it is when a flight is interrupted. The fatal
// message must neither be added to that line nor be written to the stream, because it is handed
// over separately.
TEST(LineTranscript, AFatalEndKeepsTheLineBeingWrittenApartFromTheMessage) {
  Transcribed s;
  s.t.core.screen.printLine("QMX830  Ver 3.0");
  s.t.core.screen.print("Flt# 12 -  F00012.CSV  01/02/03 04:05:06   0.10 Hours   40");
  EXPECT_THROW(handleError(s.t.core, ErrorCode::DiskFull, ErrorLocation::WriteRow), FatalEnd);
  EXPECT_EQ(s.transcript.takeHeldLine(), "Disk full -Program Interrupted");
  EXPECT_EQ(s.text(), "QMX830  Ver 3.0\nFlt# 12 -  F00012.CSV  01/02/03 04:05:06   0.10 Hours   40\n");
}

// The handler writes its message at a place of its own, over what an older
// line left there: the transcript holds the message alone.
TEST(LineTranscript, AFatalMessageOverAnOlderLineIsTheMessageAlone) {
  const std::string older = "Flt# 11 -  F00011.CSV  01/02/03 04:05:06   0.57 Hours   100";
  // Column 2 on: "Pgrm-cntr :", the place, then the code in the zone at column 29.
  std::string report = " Pgrm-cntr :" + platform::paddedNumberText(locationNumber(ErrorLocation::WriteRow));
  // " Pgrm-cntr :" takes 12 of the 28 columns. A number text longer than the other 16 would be cut
  // here.
  report.resize(28, ' ');
  report += " 52";
  const struct {
    const char* legend;
    ErrorCode code;
    std::string held;
  } cases[] = {
      {"message on row 23", ErrorCode::DiskFull, "Disk full -Program Interrupted"},
      {"location report on row 14", ErrorCode::BadFileNumber, report},
  };
  for (const auto& c : cases) {
    Transcribed s;
    for (int n = 0; n < 30; ++n) s.t.core.screen.printLine(older);  // the screen full, scrolled
    s.t.core.screen.print("Flt# 12 -  F00012.CSV");
    EXPECT_THROW(handleError(s.t.core, c.code, ErrorLocation::WriteRow), FatalEnd);
    EXPECT_EQ(s.transcript.takeHeldLine(), c.held) << c.legend;
    // Only the end is compared, since the 30 older lines come before it. The last of them and the
    // unfinished line must both appear without any part of the message.
    EXPECT_TRUE(s.text().ends_with(older + "\nFlt# 12 -  F00012.CSV\n")) << c.legend;
  }
}

// A reader that went away (`| head`) stops the lines quietly; any other
// failed write stays in the stream for the program to report.
TEST(LineTranscript, AClosedPipeDropsTheLinesAndOtherFailuresStayInTheStream) {
#ifdef _WIN32
  GTEST_SKIP() << "needs SIGPIPE and /dev/full, which Windows has not";
#else
  struct sigaction ignore {}, before {};
  // With the default action, the first write to the closed pipe would kill the test process.
  // Ignored, the signal turns into a failed write that the stream records.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &before);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // The read end is closed before anything is written, so the pipe has no reader from the first
  // byte.
  close(ends[0]);
  const struct {
    const char* legend;
    std::FILE* out;
    bool readerGone;
  } cases[] = {{"closed pipe", fdopen(ends[1], "w"), true}, {"full disk", std::fopen("/dev/full", "w"), false}};
  for (const auto& c : cases) {
    ASSERT_NE(c.out, nullptr) << c.legend;
    TestCore t;
    LineTranscript transcript(t.core.screen, c.out);
    t.core.screen.setObserver(&transcript);
    for (int n = 0; n < 3; ++n) t.core.screen.printLine("a line nobody reads");
    transcript.flush();
    EXPECT_EQ(transcript.readerGone(), c.readerGone) << c.legend;
    // The stream's error flag is set in both cases, so it cannot tell them apart; readerGone is
    // what makes the difference.
    EXPECT_TRUE(std::ferror(c.out)) << c.legend;
    t.core.screen.setObserver(nullptr);
    // This also closes the pipe's write end, which the stream took over through fdopen.
    std::fclose(c.out);
  }
  sigaction(SIGPIPE, &before, nullptr);
#endif
}

}  // namespace
}  // namespace torvix
