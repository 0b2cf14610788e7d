/*
 * Draws the common screen parts and reads keys for the program's screens. Drawing goes to
 * program.screen, while keys and the call that presents the screen go through program.console.
 * Callers find the last key in kit.keyCode. Normal colours are light grey on black, and the list
 * drawing returns to them after each row.
 */
#include "shell/screen_kit.h"

#include <algorithm>

#include "shell/program.h"

namespace torvix {

namespace {
constexpr std::string_view kDoubleLine = "\xCD\xCD";
constexpr std::string_view kProductDescription = " Engine Data Download & Decode ";
constexpr std::string_view kMakersNotice = " (C) 2026 Torvix Avionics ";
constexpr std::size_t kMessageWidth = 69;
constexpr std::size_t kMinimumListWidth = 20;
}  // namespace

// The pieces add up to 78 columns with the six-character version V1.51P; a version of more than
// eight characters would pass the 80 allowed.
std::string titleBannerText(const Program& program) {
  std::string banner;
  banner += kDoubleLine;
  banner += "Torvix ";
  banner += program.shared.programVersion;
  banner += kDoubleLine;
  banner += kProductDescription;
  banner += kDoubleLine;
  banner += kMakersNotice;
  banner += kDoubleLine;
  return banner;
}

void showTitleBanner(Program& program) {
  auto& screen = program.screen;
  screen.setColours(platform::kLightGrey, platform::kBlack);
  screen.clear();
  screen.printAt(1, 1, titleBannerText(program));
}

void showMessage(Program& program, std::string_view text) {
  const int row = program.shared.screenRows - 2;
  // Blanks the row first, so that a shorter text leaves no tail of the message before it.
  program.screen.printAt(row, 1, std::string(kMessageWidth, ' '));
  program.screen.printAt(row, 1, text);
}

void readKey(Program& program) { program.kit.keyCode = program.console->readKey(); }

void waitForKey(Program& program) {
  // Drops the previous key, which would otherwise end the wait at once.
  program.kit.keyCode = 0;
  while (program.kit.keyCode == 0) program.kit.keyCode = program.console->waitKey();
}

void pauseSeconds(Program& program, double seconds) {
  // The sleep blocks, so what has been drawn must be shown first.
  program.console->present();
  program.clock->sleepMillis(static_cast<std::int64_t>(seconds * 1000));
}

void drawListWindow(Program& program, std::span<const std::string> items, std::uint8_t firstItem,
                    std::uint8_t highlightOffset, std::uint8_t lastItem, std::uint8_t firstRow,
                    std::uint8_t lastRow) {
  auto& screen = program.screen;
  // Every row is as wide as the widest item, so that a shorter text never
  // leaves the tail of a longer one from an earlier drawing.
  std::size_t width = kMinimumListWidth;
  for (std::size_t i = 0; i < items.size() && i <= lastItem; ++i) width = std::max(width, items[i].size());

  int row = firstRow;
  do {
    const unsigned item = firstItem + static_cast<unsigned>(row - firstRow);
    // Rows past the last item are printed as blanks, which wipes names left there by a fuller
    // page.
    std::string text = item <= lastItem && item < items.size() ? items[item] : std::string(kMinimumListWidth, ' ');
    screen.locate(row, 4);
    if (row == firstRow + highlightOffset) screen.setColours(kHighlightForeground, kHighlightBackground);
    screen.print(text);
    // The colours go back before the padding is printed, so that only the text itself carries the
    // highlight.
    screen.setColours(platform::kLightGrey, platform::kBlack);
    if (text.size() < width) screen.print(std::string(width - text.size(), ' '));
    screen.lineEnd();
    ++row;
  } while (row <= lastRow);
}

}  // namespace torvix
