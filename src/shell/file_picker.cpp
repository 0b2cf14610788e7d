/*
 * Lets the user pick one file name from those that match kit.filePattern. The names are collected
 * into kit.fileList, sorted and shown a page at a time, and the key loop moves a highlight until
 * Enter or Esc. The answer is left in kit.pickedIndex, an index into fileList, where 0 means that
 * nothing was picked. The caller sets filePattern first and reads the result afterwards.
 */
#include "shell/file_picker.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "shell/file_ops.h"
#include "shell/program.h"
#include "shell/screen_kit.h"

namespace torvix {

namespace {
constexpr ErrorLocation kSearchLocation = 1201;

void collectNames(Program& program) {
  auto& kit = program.kit;
  std::vector<std::string> names;
  ErrorCode code = program.files.findFiles(kit.filePattern, kMaxPickerFiles, names);
  if (code != ErrorCode::None) {
    handleError(program, code, kSearchLocation);
    // After a failure that lets work go on, the list counts as empty.
    names.clear();
  }
  kit.fileCount = static_cast<std::uint8_t>(names.size());
  // Slot 0 stays unused, so that index 0 can mean no choice.
  for (std::size_t i = 0; i < names.size(); ++i) kit.fileList[i + 1] = std::move(names[i]);
}
}  // namespace

void pickFile(Program& program) {
  auto& kit = program.kit;
  auto& screen = program.screen;
  const int pageRows = program.shared.screenRows - 2;  // 22 names a page

  collectNames(program);
  kit.pickedIndex = 0;
  screen.setColours(platform::kLightGrey, platform::kBlack);
  screen.clear();
  screen.printAt(1, 1, "Up/Dn Arrow Highlights, Enter Selects, Esc Aborts");
  if (kit.fileCount > pageRows) screen.printAt(program.shared.screenRows, 1, "Page Up/Page Dn for More");

  // With no match the loop is skipped, no key is read and pickedIndex stays 0.
  if (kit.fileCount > 0) {
    // Newest date-named files first: descending by character code.
    std::sort(kit.fileList.begin() + 1, kit.fileList.begin() + 1 + kit.fileCount, std::greater<>());
    int firstShown = 1;
    int highlight = 0;
    bool done = false;
    while (!done) {
      drawListWindow(program, kit.fileList, static_cast<std::uint8_t>(firstShown),
                     static_cast<std::uint8_t>(highlight), kit.fileCount, 2,
                     static_cast<std::uint8_t>(program.shared.screenRows - 1));
      waitForKey(program);
      switch (kit.keyCode) {
        case platform::keys::Down:
        case platform::keys::Tab:
          // The second test keeps the highlight on a name when the last page is short: with 50
          // files and firstShown 45 it stops at 5, which is name 50.
          if (highlight < pageRows - 1 && highlight + firstShown < kit.fileCount) ++highlight;
          break;
        case platform::keys::Up:
        case platform::keys::ShiftTab:
          if (highlight != 0) --highlight;
          break;
        case platform::keys::PageDown:
        case platform::keys::Right:
          // With 50 files the pages start at 1, 23 and 45; 45 + 22 is past 50, so a further press
          // does nothing.
          if (firstShown + pageRows <= kit.fileCount) {
            firstShown += pageRows;
            highlight = 0;
          }
          break;
        case platform::keys::PageUp:
        case platform::keys::Left:
          highlight = 0;
          firstShown = firstShown > pageRows ? firstShown - pageRows : 1;
          break;
        case platform::keys::Home:
          highlight = 0;
          firstShown = 1;
          break;
        case platform::keys::Enter:
          kit.pickedIndex = static_cast<std::uint8_t>(std::min(firstShown + highlight, int{kit.fileCount}));
          done = true;
          break;
        case platform::keys::Esc:
          kit.pickedIndex = 0;
          done = true;
          break;
        default:
          break;
      }
    }
  }
  // Clears the list off the screen, so a message has to be written after pickFile returns.
  showTitleBanner(program);
}

}  // namespace torvix
