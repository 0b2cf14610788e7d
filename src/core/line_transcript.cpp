/*
 * Joins the rows reported by the screen callbacks into whole lines and writes them one line late.
 * Full rows gather in wrapped_; lineEnded adds the last row and puts the result in held_, after
 * writing what was held before, so the order is kept. Once readerGone_ is set, nothing more is
 * written.
 */
#include "core/line_transcript.h"

#include <cerrno>

#include "platform/cp437.h"

namespace torvix {

void LineTranscript::emit(const std::string& line) { writeText(platform::cp437ToUtf8(line)); }

void LineTranscript::writeText(std::string text) {
  if (readerGone_) return;
  text += '\n';
  if (std::fwrite(text.data(), 1, text.size(), out_) != text.size()) noteFailedWrite();
}

void LineTranscript::flushOut() {
  if (!readerGone_ && std::fflush(out_) != 0) noteFailedWrite();
}

// A reader that went away is no failure of the decoding; any other failed
// write stays in the stream's error flag for the caller to find.
void LineTranscript::noteFailedWrite() {
  if (errno == EPIPE) readerGone_ = true;
}

void LineTranscript::lineEnded(int row) {
  if (held_) emit(*held_);
  held_ = wrapped_ + screen_.lineTextTrimmed(row);
  wrapped_.clear();
}

// The row is kept untrimmed: blanks at its right edge lie inside the line once the next row is
// joined on.
void LineTranscript::lineWrapped(int row) { wrapped_ += screen_.lineText(row); }

void LineTranscript::flush() {
  if (held_) emit(*held_);
  held_.reset();
  const int row = screen_.cursorRow();
  std::string partial = wrapped_;
  wrapped_.clear();
  if (screen_.cursorColumn() > 1 && row <= platform::kScreenRows) partial += screen_.lineTextTrimmed(row);
  if (!partial.empty()) emit(partial);
  flushOut();
}

// Leaves wrapped_ alone, so a line still in progress can be completed later.
void LineTranscript::flushFinished() {
  if (held_) emit(*held_);
  held_.reset();
  flushOut();
}

void LineTranscript::writeOwnLine(std::string_view line) {
  if (held_) emit(*held_);
  held_.reset();
  writeText(std::string(line));
}

std::string LineTranscript::takeHeldLine() {
  std::string line = held_.value_or("");
  held_.reset();
  return line;
}

}  // namespace torvix
