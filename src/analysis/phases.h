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

// Each sample's phase on demand, so that the phases of a few spans cost
// no more than those spans.
class PhaseReader {
 public:
  explicit PhaseReader(const FlightInput& flight);
  Phase phaseAt(std::size_t sample) const;
  // The phase of a span of samples: a climb or a descent when the outside
  // air cools or warms over it by more than about 4 F, or when most of its
  // samples are in one; otherwise Other.
  Phase phaseOfSpan(std::size_t first, std::size_t last) const;

 private:
  double slope(std::size_t first, std::size_t last) const;  // of the outside air, per second

  const FlightInput& flight_;
  bool hasOutsideAir_ = false;
  std::vector<double> n_, t_, v_, tt_, tv_;  // running sums of the outside air
};

}  // namespace torvix::analysis
