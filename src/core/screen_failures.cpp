#include "core/screen_failures.h"

namespace torvix {

namespace {

// Ends the line being written (a flight line with its progress, say), so
// that a copy of the screen keeps it as a finished line before the message
// that says why it stops there. The screen itself does not change.
void finishLineInProgress(platform::Screen& screen) {
  if (screen.cursorColumn() > 1) screen.lineEnd();
}

}  // namespace

void ScreenFailureView::fatalFailure(ErrorCode code, ErrorLocation location, std::string_view message) {
  finishLineInProgress(screen_);
  screen_.setColours(platform::kLightGrey, platform::kBlack);
  if (!message.empty()) {
    screen_.printAt(workingRows_ - 1, 1, message);
    return;
  }
  screen_.locate(14, 2);
  screen_.print("Pgrm-cntr :");
  screen_.printNumber(locationNumber(location));
  screen_.nextZone();
  screen_.printNumber(errorNumber(code));
  screen_.lineEnd();
}

void ScreenFailureView::fileFailure(std::string_view lines, bool /*counted*/) {
  std::string_view rest = lines;
  for (;;) {
    const std::size_t end = rest.find('\n');
    const std::string line(rest.substr(0, end));
    if (failureSink) {
      failureSink(line);
    } else {
      screen_.printLine(line);
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
}

}  // namespace torvix
