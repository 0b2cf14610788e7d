#pragma once
// The phases of a flight. For now they tell climbs and descents apart from
// the rest (from the outside air: it cools in a climb and warms in a
// descent), which is what the sweeps' refusals need; the flight's story
// splits "other" into its ground and cruise phases.
#include <cstddef>
#include <string_view>
#include <vector>

#include "analysis/flight_input.h"

namespace torvix::analysis {

enum class Phase { Other, Climb, Descent };

std::string_view phaseName(Phase phase);  // "other", "climb", "descent"

struct PhaseSpan {
  Phase phase = Phase::Other;
  std::size_t first = 0, last = 0;  // samples, both included
};

// The flight's phases in time order, covering every sample once.
std::vector<PhaseSpan> flightPhases(const FlightInput& flight);

// The phase of a span of samples: a climb or a descent when the outside air
// cools or warms over it by more than about 4 F, or when most of its samples
// are in one; otherwise Other.
Phase phaseOfSpan(const FlightInput& flight, const std::vector<PhaseSpan>& phases, std::size_t first,
                  std::size_t last);

}  // namespace torvix::analysis
