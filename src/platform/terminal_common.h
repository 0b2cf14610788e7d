#pragma once
// What the terminal backends (ncursesw, the Windows console) share: how often
// they draw and look at the signal flag, and the "too small" screen.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace torvix::platform {

inline constexpr std::int64_t kDrawIntervalMillis = 33;  // about 30 frames a second
inline constexpr int kWaitSliceMillis = 250;             // how often a wait looks at the signal flag

// A cheap monotonic clock in milliseconds that paces the draws; each
// backend has its own.
std::int64_t drawClockMillis();

// True when a window of `columns` x `rows` cannot show the working rows.
constexpr bool tooSmallForScreen(int columns, int rows) { return rows < kWorkingRows || columns < kScreenColumns; }

// The rows to draw on a window too small for the screen: what is needed and
// the way out, folded to the window's width and cut to its height.
std::vector<std::string> tooSmallLines(int columns, int rows);

// The only key the "too small" screen takes is Esc, which leaves the program
// (throws LeaveRequested); any other key is dropped (None).
std::uint16_t keyOnTooSmallScreen(std::uint16_t code);

}  // namespace torvix::platform
