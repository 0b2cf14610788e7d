/*
 * Runs the program's menu as a loop that draws the list, waits for a key and acts on it, until a
 * flag in the menu state asks for the end. Enter starts the highlighted entry, which decodes a
 * picked or newly downloaded file, downloads, or sets up the port, and then returns to the loop.
 * The entries work on one shared Program, so a finished download leaves its file name there for
 * the decode entry. startProgram has to run before the loop.
 */
#include "app/main_menu.h"

#include "app/program.h"
#include "core/file_picker.h"
#include "core/screen_kit.h"
#include "download/download_session.h"
#include "download/port_settings.h"
#include "present/decode_screen.h"

namespace torvix {

namespace {

// The index of the last of the six menuItems. It must change together with that array, the cases
// of runEntry and the six rows the list is drawn in.
constexpr std::uint8_t kLastEntry = 5;

enum class ArchiveKind { Data, Palm };

// The menu keeps one decoder state: a file that lacks a header line
// decodes with that line's values as the file before it left them.
void decode(Program& program, const DecodeInput& input) {
  decodeDataFile(program.core, program.decoder, program.output, program.csv, input, program.decodeOptions);
}

void decodePickedFile(Program& program, const char* pattern, ArchiveKind kind) {
  ScreenKitState& kit = program.core.kit;
  kit.filePattern = pattern;
  pickFile(program.core);
  // Index 0 means that no file was picked, so fileList[0] is never decoded.
  if (kit.pickedIndex == 0) {
    showMessage(program.core, "No Archive File Found");
    return;
  }
  decode(program, DecodeInput{kit.fileList[kit.pickedIndex], kind == ArchiveKind::Palm});
}

void decodeNewData(Program& program) {
  if (program.download.newDataFileName.empty()) {
    showMessage(program.core, "No New Data File Found");
    return;
  }
  decode(program, DecodeInput{program.download.newDataFileName, false});
}

void runEntry(Program& program) {
  MenuState& menu = program.menu;
  // The case numbers are positions in menuItems: reordering the texts without the cases would
  // start the wrong action.
  switch (menu.menuSelection) {
    case 0: decodePickedFile(program, "*.PDB", ArchiveKind::Palm); break;
    case 1: decodePickedFile(program, "*.DAT", ArchiveKind::Data); break;
    case 2:
      runDownloadSession(program.core, program.port, program.settingsFile, program.download);
      // After a download the highlight goes back to the first entry; the other actions leave it
      // where it was.
      menu.menuSelection = 0;
      break;
    case 3: decodeNewData(program); break;
    case 4: configurePort(program.core, program.port, program.settingsFile); break;
    default: menu.endRequested = true; break;
  }
}

}  // namespace

void startProgram(Program& program) {
  program.core.shared = SharedState{};
  program.menu = MenuState{};
  program.decoder.clock.intervalSeconds = 6;
  showTitleBanner(program.core);
}

void runMainMenu(Program& program) {
  MenuState& menu = program.menu;
  // The flag is tested between keys, so an entry runs to its end first. Once set it stays set, and
  // another call returns at once until startProgram resets the menu.
  while (!menu.endRequested) {
    drawListWindow(program.core, menu.menuItems,
                   ListWindow{.firstItem = 0,
                              .highlightOffset = menu.menuSelection,
                              .lastItem = kLastEntry,
                              .firstRow = 6,
                              .lastRow = 11});
    waitForKey(program.core);
    switch (program.core.kit.keyCode) {
      case platform::keys::Down:
      case platform::keys::Tab:
        if (menu.menuSelection < kLastEntry) ++menu.menuSelection;
        break;
      case platform::keys::Up:
      case platform::keys::ShiftTab:
        // The list does not wrap round. The test also keeps the unsigned selection from going from
        // 0 to 255.
        if (menu.menuSelection != 0) --menu.menuSelection;
        break;
      case platform::keys::Home: menu.menuSelection = 0; break;
      case platform::keys::Enter: runEntry(program); break;
      case platform::keys::Esc: menu.endRequested = true; break;
      default: break;
    }
  }
}

void showEndOfProgram(Program& program) {
  showTitleBanner(program.core);
  program.core.screen.printAt(4, 8, "End of Program");
}

}  // namespace torvix
