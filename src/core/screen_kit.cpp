/*
 * Draws the banner, the message line and list windows, and reads keys and pauses through the
 * console and clock in CoreState. Keys are passed on through the shared kit.keyCode, so each read
 * replaces the one before. The drawing routines leave the colours at light grey on black or do not
 * touch them.
 */
#include "core/screen_kit.h"

#include <algorithm>

#include "core/core_state.h"

namespace torvix {

namespace {
constexpr std::string_view kDoubleLine = "\xCD\xCD";
constexpr std::string_view kProductDescription = " Engine Data Download & Decode ";
constexpr std::string_view kMakersNotice = " (C) 2026 Torvix Avionics ";
constexpr std::size_t kMessageWidth = 69;
constexpr std::size_t kMinimumListWidth = 20;
}  // namespace

// With the six-character V1.51P the parts add up to 78 columns, so a version text more than two
// characters longer would pass column 80.
std::string titleBannerText(const CoreState& core) {
  std::string banner;
  banner += kDoubleLine;
  banner += "Torvix ";
  banner += core.shared.programVersion;
  banner += kDoubleLine;
  banner += kProductDescription;
  banner += kDoubleLine;
  banner += kMakersNotice;
  banner += kDoubleLine;
  return banner;
}

void showTitleBanner(CoreState& core) {
  auto& screen = core.screen;
  screen.setColours(platform::kLightGrey, platform::kBlack);
  screen.clear();
  screen.printAt(1, 1, titleBannerText(core));
}

void showMessage(CoreState& core, std::string_view text) {
  const int row = core.shared.screenRows - 2;
  core.screen.printAt(row, 1, std::string(kMessageWidth, ' '));
  core.screen.printAt(row, 1, text);
}

void readKey(CoreState& core) { core.kit.keyCode = core.console->readKey(); }

void waitForKey(CoreState& core) {
  // Cleared first, or a key left from an earlier read would end the wait at once.
  core.kit.keyCode = 0;
  while (core.kit.keyCode == 0) core.kit.keyCode = core.console->waitKey();
}

void pauseSeconds(CoreState& core, double seconds) {
  core.console->present();
  core.clock->sleepMillis(static_cast<std::int64_t>(seconds * 1000));
}

void drawListWindow(CoreState& core, std::span<const std::string> items, const ListWindow& window) {
  auto& screen = core.screen;
  const auto [firstItem, highlightOffset, lastItem, firstRow, lastRow] = window;
  // Every row is as wide as the widest item, so that a shorter text never
  // leaves the tail of a longer one from an earlier drawing.
  std::size_t width = kMinimumListWidth;
  for (std::size_t i = 0; i < items.size() && i <= lastItem; ++i) width = std::max(width, items[i].size());

  int row = firstRow;
  // The body runs before the test, so firstRow is drawn even when lastRow lies above it.
  do {
    const unsigned item = firstItem + static_cast<unsigned>(row - firstRow);
    // Rows past lastItem or the end of the list get blanks, which wipe older text. With firstItem
    // 5 and firstRow 4, row 6 shows item 7.
    std::string text = item <= lastItem && item < items.size() ? items[item] : std::string(kMinimumListWidth, ' ');
    screen.locate(row, 4);
    if (row == firstRow + highlightOffset) screen.setColours(kHighlightForeground, kHighlightBackground);
    screen.print(text);
    // The colours go back before the padding, so the highlight covers only the text: 12 characters
    // in a width of 20 leave 8 plain blanks.
    screen.setColours(platform::kLightGrey, platform::kBlack);
    if (text.size() < width) screen.print(std::string(width - text.size(), ' '));
    screen.lineEnd();
    ++row;
  } while (row <= lastRow);
}

}  // namespace torvix
