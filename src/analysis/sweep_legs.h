#pragma once
// The legs of a flight's fuel flow: stretches over which it falls (or
// rises) steadily, short dwells allowed, by enough to be a mixture sweep.
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/flight_input.h"

namespace torvix::analysis {

struct FuelFlowLeg {
  std::size_t first = 0, last = 0;  // samples, both included
  bool leaner = true;               // the fuel flow falls
  double from = 0, to = 0;          // the smoothed fuel flow at its ends
};

// The fuel flow smoothed over a few seconds, so that its 0.1 steps and its
// noise do not break a leg.
std::vector<double> smoothFuelFlow(const std::vector<double>& seconds, const std::vector<double>& fuelFlow);

// Legs in time order that move by at least 1.0 GPH and 8 % of their
// starting value within 15 minutes, at no less than 0.15 GPH a minute.
std::vector<FuelFlowLeg> fuelFlowLegs(const std::vector<double>& seconds, const std::vector<double>& smoothed,
                                      FuelUnit unit);

// A leg made of two moves with a dwell of at least 45 s between (a power
// change, a wait, then leaning) split at its longest such dwell; none when
// it has none.
std::optional<std::pair<FuelFlowLeg, FuelFlowLeg>> splitAtDwell(const std::vector<double>& seconds,
                                                               const std::vector<double>& smoothed,
                                                               const FuelFlowLeg& leg, FuelUnit unit);

}  // namespace torvix::analysis
