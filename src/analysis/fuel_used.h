#pragma once
// The fuel a flight used, worked out from its fuel flow, beside the figure
// the instrument itself kept (its fuel-used channels), when it keeps one.
#include <optional>

#include "analysis/flight_input.h"

namespace torvix::analysis {

// Differences above this share of the instrument's figure are worth saying.
inline constexpr double kFuelUsedTolerance = 0.05;

struct FuelUsed {
  std::optional<double> integrated;  // in the flight's fuel unit; none without fuel flow
  std::optional<double> instrument;  // every engine's together; none without the channel
  bool differs() const;              // by more than kFuelUsedTolerance
};

FuelUsed fuelUsedOf(const FlightInput& flight);

}  // namespace torvix::analysis
