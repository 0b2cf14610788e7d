#include "core/line_transcript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "core/errors.h"
#include "support/test_core.h"

namespace torvix {
namespace {

using testing::TestCore;

// The screen lines a piece of screen work leaves in the transcript.
struct Transcribed {
  TestCore t;
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  LineTranscript transcript{t.core.screen, out};
  Transcribed() { t.core.screen.setObserver(&transcript); }
  ~Transcribed() {
    t.core.screen.setObserver(nullptr);
    std::fclose(out);
    std::free(buffer);
  }
  std::string text() {
    transcript.flush();
    return std::string(buffer, size);
  }
};

TEST(LineTranscript, KeepsALineWholeWhereTheScreenWrapsIt) {
  const std::string progress = "Flt# 344 -  F00344.CSV  10/09/20 09:40:42   0.02 Hours   28 ";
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
    s.t.core.screen.printLine("next");
    EXPECT_EQ(s.text(), c.expected + "next\n") << c.legend;
  }
  Transcribed s;
  s.t.core.screen.print(longLine);
  EXPECT_EQ(s.text(), longLine + "\n") << "an unfinished wrapped line is written whole at the end";
}

TEST(LineTranscript, AFatalEndKeepsTheLineBeingWrittenApartFromTheMessage) {
  Transcribed s;
  s.t.core.screen.printLine("QMX830  Ver 3.0");
  s.t.core.screen.print("Flt# 12 -  F00012.CSV  01/02/03 04:05:06   0.10 Hours   40");
  EXPECT_THROW(handleError(s.t.core, ErrorCode::DiskFull, ErrorLocation::WriteRow), FatalEnd);
  EXPECT_EQ(s.transcript.takeHeldLine(), "Disk full -Program Interrupted");
  EXPECT_EQ(s.text(), "QMX830  Ver 3.0\nFlt# 12 -  F00012.CSV  01/02/03 04:05:06   0.10 Hours   40\n");
}

}  // namespace
}  // namespace torvix
