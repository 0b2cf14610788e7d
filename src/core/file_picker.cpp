#include "core/file_picker.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

#include "core/file_ops.h"
#include "core/core_state.h"
#include "core/screen_kit.h"
#include "platform/cp437.h"
#include "platform/screen.h"

namespace torvix {

namespace {
// The list stands from column 4 to the last column.
constexpr std::size_t kNameCells = platform::kScreenColumns - 3;

// Every match is sorted before the first 100 are kept, so which names are
// listed never depends on the order the directory returns them in. Newest
// date-named files first: descending by byte value, a longer name before
// its prefix.
void collectNames(CoreState& core) {
  auto& kit = core.kit;
  std::vector<std::string> names;
  ErrorCode code = core.files.findFiles(kit.filePattern, std::numeric_limits<std::size_t>::max(), names);
  if (code != ErrorCode::None) {
    handleError(core, code, ErrorLocation::PickerSearch);
    names.clear();
  }
  std::sort(names.begin(), names.end(), std::greater<>());
  if (names.size() > kMaxPickerFiles) names.resize(kMaxPickerFiles);
  kit.fileCount = static_cast<std::uint8_t>(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) kit.fileList[i + 1] = std::move(names[i]);
}

// A name as the list shows it: code page 437 cells, cut with a "~" where it
// is longer than the list is wide.
std::string shownName(const std::string& name) {
  std::string cells = platform::fileNameToCp437(name);
  if (cells.size() > kNameCells) {
    cells.resize(kNameCells - 1);
    cells += '~';
  }
  return cells;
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
    // kit.fileList keeps the names' bytes for the caller; the list shows them as cells.
    std::vector<std::string> shown(kit.fileCount + 1u);
    for (int i = 1; i <= kit.fileCount; ++i) shown[static_cast<std::size_t>(i)] = shownName(kit.fileList[static_cast<std::size_t>(i)]);
    int firstShown = 1;
    int highlight = 0;
    bool done = false;
    while (!done) {
      drawListWindow(core, shown,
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
