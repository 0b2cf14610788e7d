#pragma once
// A flight's mixture sweeps as the report keeps them: the analysis's legs
// and figures, with each leg's start and end as the CSV's clock shows them.
#include <string>
#include <vector>

#include "analysis/sweeps.h"

namespace torvix::report {

struct LegTimes {
  std::string start, end;  // "HH:MM:SS"
};

struct FlightSweeps {
  analysis::SweepAnalysis analysis;
  std::vector<LegTimes> sweepTimes, refusedTimes;  // one per sweep, one per refused leg
  bool twin = false;
  std::string fuelFlowUnit, temperatureUnit;  // "GPH", "F""
};

}  // namespace torvix::report
