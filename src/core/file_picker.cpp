#include "core/file_picker.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "core/file_ops.h"
#include "core/core_state.h"
#include "core/screen_kit.h"

namespace torvix {

namespace {
void collectNames(CoreState& core) {
  auto& kit = core.kit;
  std::vector<std::string> names;
  ErrorCode code = core.files.findFiles(kit.filePattern, kMaxPickerFiles, names);
  if (code != ErrorCode::None) {
    handleError(core, code, ErrorLocation::PickerSearch);
    names.clear();
  }
  kit.fileCount = static_cast<std::uint8_t>(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) kit.fileList[i + 1] = std::move(names[i]);
}
}  // namespace

void pickFile(CoreState& core) {
  auto& kit = core.kit;
  auto& screen = core.screen;
  const int pageRows = core.shared.screenRows - 2;  // 22 names a page

  collectNames(core);
  kit.pickedIndex = 0;
  screen.setColours(platform::kLightGrey, platform::kBlack);
  screen.clear();
  screen.printAt(1, 1, "Up/Dn Arrow Highlights, Enter Selects, Esc Aborts");
  if (kit.fileCount > pageRows) screen.printAt(core.shared.screenRows, 1, "Page Up/Page Dn for More");

  if (kit.fileCount > 0) {
    // Newest date-named files first: descending by character code.
    std::sort(kit.fileList.begin() + 1, kit.fileList.begin() + 1 + kit.fileCount, std::greater<>());
    int firstShown = 1;
    int highlight = 0;
    bool done = false;
    while (!done) {
      drawListWindow(core, kit.fileList,
                     ListWindow{.firstItem = static_cast<std::uint8_t>(firstShown),
                                .highlightOffset = static_cast<std::uint8_t>(highlight),
                                .lastItem = kit.fileCount,
                                .firstRow = 2,
                                .lastRow = static_cast<std::uint8_t>(core.shared.screenRows - 1)});
      waitForKey(core);
      switch (kit.keyCode) {
        case platform::keys::Down:
        case platform::keys::Tab:
          if (highlight < pageRows - 1 && highlight + firstShown < kit.fileCount) ++highlight;
          break;
        case platform::keys::Up:
        case platform::keys::ShiftTab:
          if (highlight != 0) --highlight;
          break;
        case platform::keys::PageDown:
        case platform::keys::Right:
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
  showTitleBanner(core);
}

}  // namespace torvix
