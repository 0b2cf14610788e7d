#pragma once
// What every screen program works with: the keyboard, the clock, the
// screen, the files, the shared texts, the screen kit's results, the error
// handler (shown on the screen) and the output file names. A subsystem's
// own state lives in its own folder; a test builds a fresh CoreState in a
// line. What works without the screen takes a FileWork of it.
#include <string>

#include "core/errors.h"
#include "core/file_naming.h"
#include "core/file_work.h"
#include "core/screen_failures.h"
#include "core/screen_kit.h"
#include "core/shared_state.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/screen.h"

namespace torvix {

struct CoreState {
  CoreState(platform::Console& consoleIn, platform::Clock& clockIn, std::string directory = ".")
      : console(&consoleIn), clock(&clockIn), files(std::move(directory)) {
    errors.view = &screenFailures;
  }
  CoreState(platform::Console& consoleIn, platform::Clock& clockIn, platform::InMemoryFolder folder)
      : console(&consoleIn), clock(&clockIn), files(folder) {
    errors.view = &screenFailures;
  }
  CoreState(const CoreState&) = delete;
  CoreState& operator=(const CoreState&) = delete;

  FileWork fileWork() { return FileWork{files, errors, naming, shared, *clock}; }

  platform::Console* console;
  platform::Clock* clock;
  platform::Screen screen;
  platform::FileSystem files;

  SharedState shared;
  ScreenKitState kit;
  ErrorHandlerState errors;
  NamingState naming;
  // How the handler's findings are shown while no decoding shows them.
  ScreenFailureView screenFailures{screen, shared.screenRows};
};

}  // namespace torvix
