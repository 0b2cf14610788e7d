#pragma once
// The screen and keyboard routines every screen of the program shares.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace torvix {

struct Program;

inline constexpr std::uint8_t kHighlightForeground = 0;
inline constexpr std::uint8_t kHighlightBackground = 7;

// Clears the screen and writes the banner on row 1; cursor at row 2.
void showTitleBanner(Program& program);
// The banner line itself (80 columns at most).
std::string titleBannerText(const Program& program);
// Wipes the message line (row 22) to column 69 and writes the text there.
void showMessage(Program& program, std::string_view text);
// Takes one key without waiting into keyCode (0 when none).
void readKey(Program& program);
// Waits until a key comes (blocking in the platform, no busy loop); the key
// is left in keyCode.
void waitForKey(Program& program);
// Shows the screen, then waits; the screen stays readable meanwhile.
void pauseSeconds(Program& program, double seconds);
// A vertical list from column 4, one row highlighted.
void drawListWindow(Program& program, std::span<const std::string> items, std::uint8_t firstItem,
                    std::uint8_t highlightOffset, std::uint8_t lastItem, std::uint8_t firstRow,
                    std::uint8_t lastRow);

}  // namespace torvix
