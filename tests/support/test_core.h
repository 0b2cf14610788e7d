#pragma once
// A fresh core over a temp folder, a key script and a fake clock.
#include <string>

#include "core/core_state.h"
#include "platform/clock.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"

namespace torvix::testing {

struct TestCore {
  TempDir dir;
  ScriptedConsole keys;
  platform::FakeClock clock;
  CoreState core{keys, clock, dir.path()};

  std::string row(int r) const { return core.screen.rowTextTrimmed(r); }
  bool highlighted(int r, int c) const {
    const platform::Cell& cell = core.screen.cell(r, c);
    return cell.fg == 0 && cell.bg == 7;
  }
};

}  // namespace torvix::testing
