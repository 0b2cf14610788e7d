#pragma once
// A fresh program over a temp folder, a key script and a fake clock.
#include "platform/clock.h"
#include "platform/console.h"
#include "shell/program.h"
#include "support/temp_dir.h"

namespace torvix::testing {

struct TestProgram {
  TempDir dir;
  platform::ScriptedConsole keys;
  platform::FakeClock clock;
  Program program{keys, clock, dir.path()};

  std::string row(int r) const { return program.screen.rowTextTrimmed(r); }
  bool highlighted(int r, int c) const {
    const platform::Cell& cell = program.screen.cell(r, c);
    return cell.fg == 0 && cell.bg == 7;
  }
};

}  // namespace torvix::testing
