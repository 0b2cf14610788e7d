#include "shell/program_state.h"

#include "shell/program.h"

namespace torvix {

void resetRecordInterval(Program& program) { program.shared.recordIntervalSeconds = 6; }

void advanceClock(Program& program) {
  auto& s = program.shared;
  // Wide arithmetic: any 16-bit interval carries into minutes and hours
  // without an 8-bit field overflowing.
  unsigned second = s.clockSecond + unsigned{s.recordIntervalSeconds};
  unsigned minute = s.clockMinute + second / 60;
  unsigned hour = s.clockHour + minute / 60;
  s.clockSecond = static_cast<std::uint8_t>(second % 60);
  s.clockMinute = static_cast<std::uint8_t>(minute % 60);
  s.clockHour = static_cast<std::uint8_t>(hour % 24);
}

}  // namespace torvix
