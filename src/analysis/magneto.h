#pragma once
// The in-flight magneto check: in cruise, two periods a few minutes apart
// at most in which every exhaust temperature but at most one rises together
// (one magneto's plugs firing alone burn the mixture later) while the fuel
// flow, the manifold pressure and the RPM hold, then comes back.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/flight_input.h"
#include "analysis/phases.h"
#include "analysis/screen.h"
#include "analysis/sweeps.h"

namespace torvix::analysis {

enum class MagnetoVerdict { Misfire, WeakPlug, Inconclusive, Healthy };
std::string_view magnetoVerdictName(MagnetoVerdict verdict);  // "misfire", "weak plug", ...

enum class Mixture { Unknown, LeanOfPeak, RichOfPeak };
std::string_view mixtureName(Mixture mixture);  // "unknown", "lean of peak", "rich of peak"

struct CylinderRise {
  std::string channel;
  int cylinder = 0;
  double rise = 0;         // the period's median above the minute before, in the engine's unit
  double unsteadiness = 0; // the rise's standard deviation over the period
};

struct MagnetoPeriod {
  std::size_t first = 0, last = 0;  // samples, both included
  std::vector<CylinderRise> rises;  // in cylinder order
};

struct MagnetoCheck {
  Engine engine = Engine::None;
  MagnetoVerdict verdict = MagnetoVerdict::Inconclusive;
  std::string cylinder;  // the one that misfired or has the weak plug; empty otherwise
  int period = 0;        // 1 or 2: where it misfired; 0 otherwise
  bool timing = false;   // the two periods' rises differ by 30 F or more
  Mixture mixture = Mixture::Unknown;
  MagnetoPeriod periods[2];
  std::size_t first() const { return periods[0].first; }
  std::size_t last() const { return periods[1].last; }
};

// The flight's checks in time order, in its cruise phases; the sweeps say
// whether the mixture was lean or rich of peak at the check's power.
std::vector<MagnetoCheck> magnetoChecks(const FlightInput& flight, const FlightPhases& phases,
                                        const SweepAnalysis& sweeps);
// The same, with the flight's channel blocks shared with other analyses.
std::vector<MagnetoCheck> magnetoChecks(const FlightInput& flight, const FlightPhases& phases,
                                        const SweepAnalysis& sweeps, const ChannelBlocks& blocks);

}  // namespace torvix::analysis
