#pragma once
// The screen's lines as torvix-decode prints them, gathered while the object
// lives: a transcript of the screen into memory.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/line_transcript.h"
#include "platform/screen.h"

namespace torvix::testing {

class ScreenLines {
 public:
  explicit ScreenLines(platform::Screen& screen)
      : screen_(screen), out_(open_memstream(&buffer_, &size_)), transcript_(screen, out_) {
    screen_.setObserver(&transcript_);
  }
  ~ScreenLines() {
    finish();
    std::free(buffer_);
  }
  ScreenLines(const ScreenLines&) = delete;
  ScreenLines& operator=(const ScreenLines&) = delete;

  // Every line so far, the unfinished one included; the gathering ends.
  std::string text() {
    finish();
    return {buffer_, size_};
  }

 private:
  void finish() {
    if (out_ == nullptr) return;
    transcript_.flush();
    screen_.setObserver(nullptr);
    std::fclose(out_);
    out_ = nullptr;
  }

  platform::Screen& screen_;
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* out_;
  LineTranscript transcript_;
};

}  // namespace torvix::testing
