/*
 * Runs the menu loop: draws the entries, waits for a key, then moves the highlight or starts the
 * chosen work. startProgram must come first, because it resets the shared values and draws the
 * banner, which the loop does not draw itself. The file to decode is handed over through
 * selectedFile and archiveIsPalm, both set before decodeDataFile is called. The loop ends once
 * endRequested is set, by Esc or by the last entry.
 */
#include "shell/main_menu.h"

#include "decoder/decode_data_file.h"
#include "download/download_session.h"
#include "download/port_settings.h"
#include "shell/file_picker.h"
#include "shell/program.h"
#include "shell/screen_kit.h"

namespace torvix {

namespace {

// The index of the last entry, not the count: six entries run from 0 to 5.
constexpr std::uint8_t kLastEntry = 5;

void decodePickedFile(Program& program, const char* pattern, bool palm) {
  program.kit.filePattern = pattern;
  pickFile(program);
  // pickFile has already cleared the screen and redrawn the banner, so the message below stays
  // visible.
  if (program.kit.pickedIndex == 0) {
    showMessage(program, "No Archive File Found");
    return;
  }
  program.shared.selectedFile = program.kit.fileList[program.kit.pickedIndex];
  program.shared.archiveIsPalm = palm;
  decodeDataFile(program);
}

void decodeNewData(Program& program) {
  program.shared.selectedFile = program.shared.newDataFileName;
  if (program.shared.selectedFile.empty()) {
    showMessage(program, "No New Data File Found");
    return;
  }
  // Must be cleared here, since an earlier Palm pick leaves it true.
  program.shared.archiveIsPalm = false;
  decodeDataFile(program);
}

void runEntry(Program& program) {
  auto& shared = program.shared;
  switch (shared.menuSelection) {
    case 0: decodePickedFile(program, "*.PDB", true); break;
    case 1: decodePickedFile(program, "*.DAT", false); break;
    case 2:
      runDownloadSession(program);
      // The highlight goes back to the first entry after a download; runEntry leaves it in place
      // for the other entries.
      shared.menuSelection = 0;
      break;
    case 3: decodeNewData(program); break;
    case 4: configurePort(program); break;
    default: shared.endRequested = true; break;
  }
}

}  // namespace

void startProgram(Program& program) {
  program.shared = SharedState{};
  program.shared.endRequested = false;
  resetRecordInterval(program);
  showTitleBanner(program);
  program.shared.menuSelection = 0;
}

void runMainMenu(Program& program) {
  auto& shared = program.shared;
  while (!shared.endRequested) {
    drawListWindow(program, shared.menuItems, 0, shared.menuSelection, kLastEntry, 6, 11);
    waitForKey(program);
    switch (program.kit.keyCode) {
      case platform::keys::Down:
      case platform::keys::Tab:
        if (shared.menuSelection < kLastEntry) ++shared.menuSelection;
        break;
      case platform::keys::Up:
      case platform::keys::ShiftTab:
        if (shared.menuSelection != 0) --shared.menuSelection;
        break;
      case platform::keys::Home: shared.menuSelection = 0; break;
      case platform::keys::Enter: runEntry(program); break;
      case platform::keys::Esc: shared.endRequested = true; break;
      default: break;
    }
  }
}

void showEndOfProgram(Program& program) {
  showTitleBanner(program);
  program.screen.printAt(4, 8, "End of Program");
}

}  // namespace torvix
