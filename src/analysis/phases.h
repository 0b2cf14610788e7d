#pragma once
// The phases of a flight. `PhaseReader` and `flightPhases` tell climbs and
// descents apart from the rest from the outside air alone (it cools in a
// climb and warms in a descent), which is what the sweeps' refusals need;
// `flightStory` adds the power to it and tells every phase from taxi to
// landing.
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/flight_input.h"

namespace torvix::analysis {

enum class Phase { Other, Climb, Descent, Taxi, Runup, Takeoff, Cruise, Landing };

// "other", "climb", "descent", "taxi", "runup", "takeoff", "cruise", "landing"
std::string_view phaseName(Phase phase);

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

  // The samples within the trend's half window either side of `sample`.
  std::pair<std::size_t, std::size_t> windowOf(std::size_t sample) const;

  const FlightInput& flight_;
  bool hasOutsideAir_ = false;
  std::vector<double> n_, t_, v_, tt_, tv_;  // running sums of the outside air
  // The last window found: most callers walk the samples in order, and the
  // next window is a step or two on from it.
  mutable std::size_t lastSample_ = 0, lastFrom_ = 0, lastTo_ = 0;
  mutable bool hasLast_ = false;
};

// A flight's phases from the power (RPM and manifold pressure, or on a
// twin, which records neither, the fuel flow) and the outside air: taxi,
// run-up, take-off, climb, cruise (one or more), descent, landing, in time
// order. Samples with the engine stopped belong to none.
struct FlightPhases {
  std::vector<PhaseSpan> spans;
  bool estimated = false;  // told without RPM or manifold pressure
};

FlightPhases phasesOfFlight(const FlightInput& flight);

}  // namespace torvix::analysis
