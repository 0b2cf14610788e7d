#pragma once
// The error handler's findings drawn on the screen: a fatal message on the
// last working row, or the program counter and the code; a file's failures
// and notices as lines at the cursor. Every screen program shows them so.
#include <functional>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "platform/screen.h"

namespace torvix {

class ScreenFailureView final : public FailureView {
 public:
  ScreenFailureView(platform::Screen& screen, int workingRows) : screen_(screen), workingRows_(workingRows) {}
  void fatalFailure(ErrorCode code, ErrorLocation location, std::string_view message) override;
  void fileFailure(std::string_view lines, bool counted) override;

  // Where the lines of a file's failures go instead of the screen (the
  // headless decoder: standard error); empty: on the screen.
  std::function<void(const std::string&)> failureSink;

 private:
  platform::Screen& screen_;
  int workingRows_;
};

}  // namespace torvix
