#pragma once
// Turns what the program writes on the screen into plain lines, for the
// headless decoder: every finished line is written out once, in UTF-8, as
// one logical line however many screen rows it took (the screen wraps at
// column 80, the transcript does not). A line written at a place of its own
// (a fatal message over an older line) is only what it wrote. The latest
// line is held back until the next one comes, so that a fatal message can
// go to the error stream instead.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace torvix {

class LineTranscript : public platform::ScreenObserver {
 public:
  LineTranscript(const platform::Screen& screen, std::FILE* out) : screen_(screen), out_(out) {}

  void lineEnded(int row) override;
  void lineWrapped(int row) override;
  // Writes the held line and any unfinished text on the cursor's row.
  void flush();
  // Writes the held line only: what comes before a message that goes
  // elsewhere while a line may still be in progress.
  void flushFinished();
  // Drops the held line (it was the fatal message) and returns its text.
  std::string takeHeldLine();
  // Writes a line of the program's own (a heading that names an input)
  // after the held line, as given: the text is not the screen's code page.
  void writeOwnLine(std::string_view line);
  // True once a write found nobody reading the stream (a closed pipe,
  // EPIPE): the lines after it are dropped, the decoding goes on.
  bool readerGone() const { return readerGone_; }

 private:
  void emit(const std::string& line);
  void writeText(std::string text);
  void flushOut();
  void noteFailedWrite();

  const platform::Screen& screen_;
  std::FILE* out_;
  std::optional<std::string> held_;
  std::string wrapped_;  // the full rows of the line being written so far
  bool readerGone_ = false;
};

}  // namespace torvix
