#include "core/line_transcript.h"

#include "platform/cp437.h"

namespace torvix {

void LineTranscript::emit(const std::string& line) {
  std::string text = platform::cp437ToUtf8(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), out_);
}

void LineTranscript::lineEnded(int row) {
  if (held_) emit(*held_);
  held_ = wrapped_ + screen_.rowTextTrimmed(row);
  wrapped_.clear();
}

void LineTranscript::lineWrapped(int row) { wrapped_ += screen_.rowText(row); }

void LineTranscript::flush() {
  if (held_) emit(*held_);
  held_.reset();
  const int row = screen_.cursorRow();
  std::string partial = wrapped_;
  wrapped_.clear();
  if (screen_.cursorColumn() > 1 && row <= platform::kScreenRows) partial += screen_.rowTextTrimmed(row);
  if (!partial.empty()) emit(partial);
  std::fflush(out_);
}

void LineTranscript::flushFinished() {
  if (held_) emit(*held_);
  held_.reset();
  std::fflush(out_);
}

std::string LineTranscript::takeHeldLine() {
  std::string line = held_.value_or("");
  held_.reset();
  return line;
}

}  // namespace torvix
