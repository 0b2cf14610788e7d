#pragma once
// A fresh whole program over a temp folder, a key script and a fake clock.
#include <string>

#include "app/program.h"
#include "platform/clock.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"

namespace torvix::testing {

struct TestProgram {
  TempDir dir;
  ScriptedConsole keys;
  platform::FakeClock clock;
  Program program{keys, clock, dir.path()};

  std::string row(int r) const { return program.core.screen.rowTextTrimmed(r); }
  bool highlighted(int r, int c) const {
    const platform::Cell& cell = program.core.screen.cell(r, c);
    return cell.fg == 0 && cell.bg == 7;
  }
};

}  // namespace torvix::testing
