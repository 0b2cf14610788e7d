#pragma once
// The screen's lines as torvix-decode prints them, gathered while the object
// lives: a transcript of the screen into memory.
#include <string>

#include "core/line_transcript.h"
#include "platform/screen.h"
#include "support/captured_stream.h"

namespace torvix::testing {

class ScreenLines {
 public:
  explicit ScreenLines(platform::Screen& screen)
      : screen_(screen), transcript_(screen, out_.stream()) {
    screen_.setObserver(&transcript_);
  }
  ~ScreenLines() { finish(); }
  ScreenLines(const ScreenLines&) = delete;
  ScreenLines& operator=(const ScreenLines&) = delete;

  // Every line so far, the unfinished one included; the gathering ends.
  std::string text() {
    finish();
    return out_.text();
  }

 private:
  void finish() {
    if (finished_) return;
    finished_ = true;
    transcript_.flush();
    screen_.setObserver(nullptr);
    out_.close();
  }

  platform::Screen& screen_;
  CapturedStream out_;
  LineTranscript transcript_;
  bool finished_ = false;
};

}  // namespace torvix::testing
