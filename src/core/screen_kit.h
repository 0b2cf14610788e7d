#pragma once
// The screen and keyboard routines every screen of the program shares.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace torvix {

struct CoreState;

inline constexpr int kMaxPickerFiles = 100;

// The file picker's results and the last key read.
struct ScreenKitState {
  std::uint16_t keyCode = 0;
  std::string filePattern;
  std::array<std::string, kMaxPickerFiles + 1> fileList{};  // 1 to 100
  std::uint8_t fileCount = 0;
  std::uint8_t pickedIndex = 0;
};

// Where drawListWindow draws: items firstItem to lastItem of the list on
// rows firstRow to lastRow, the row highlightOffset below firstRow
// highlighted.
struct ListWindow {
  std::uint8_t firstItem = 0;
  std::uint8_t highlightOffset = 0;
  std::uint8_t lastItem = 0;
  std::uint8_t firstRow = 0;
  std::uint8_t lastRow = 0;
};

inline constexpr std::uint8_t kHighlightForeground = 0;
inline constexpr std::uint8_t kHighlightBackground = 7;

// Clears the screen and writes the banner on row 1; cursor at row 2.
void showTitleBanner(CoreState& core);
// The banner line itself (80 columns at most).
std::string titleBannerText(const CoreState& core);
// Wipes the message line (row 22) to column 69 and writes the text there.
void showMessage(CoreState& core, std::string_view text);
// Takes one key without waiting into keyCode (0 when none).
void readKey(CoreState& core);
// Waits until a key comes (blocking in the platform, no busy loop); the key
// is left in keyCode.
void waitForKey(CoreState& core);
// Shows the screen, then waits; the screen stays readable meanwhile.
void pauseSeconds(CoreState& core, double seconds);
// A vertical list from column 4, one row highlighted.
void drawListWindow(CoreState& core, std::span<const std::string> items, const ListWindow& window);

}  // namespace torvix
