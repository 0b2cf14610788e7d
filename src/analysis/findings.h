#pragma once
// What an analyst would point out in a flight: a cylinder too hot, heads
// cooled fast, signs of pre-ignition, a failing probe, low oil pressure, a
// failing charge, a cylinder leaving its family. Each with its channel,
// its time span and a sentence with the figures in the flight's units.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/flight_input.h"
#include "analysis/magneto.h"
#include "analysis/phases.h"
#include "analysis/screen.h"
#include "analysis/sweeps.h"

namespace torvix::analysis {

enum class FindingKind { HighCht, ShockCooling, Preignition, Probe, OilPressure, Charging, OutOfFamily };
std::string_view findingKindName(FindingKind kind);  // "high_cht", "shock_cooling", ...

// The thresholds, each a default a limits file can change. Temperatures in
// degrees F (the CHT limit a temperature, the others differences), rates a
// minute; volts for a 14-volt system, a 28-volt system's twice as much.
struct FindingLimits {
  double highCht = 400;
  double shockCooling = 50;
  double preignition = 30;
  double probeJump = 100;
  double oilPressureLow = 25;
  double oilPressureDrop = 15;  // under the flight's cruise median
  double voltsLow = 13.0, voltsHigh = 15.0;
  double voltsFall = 0.5;       // over ten minutes
  double outOfFamily = 30;
};

struct Finding {
  FindingKind kind = FindingKind::Probe;
  std::string channel;  // empty: none in particular
  std::size_t first = 0, last = 0;  // samples, both included
  std::string words;
};

// The flight's findings in time order. The sweeps and the magneto checks
// are left out of the other kinds: they are what they are.
std::vector<Finding> findingsOf(const FlightInput& flight, const FlightPhases& phases, const SweepAnalysis& sweeps,
                                const std::vector<MagnetoCheck>& checks, const FindingLimits& limits);
// The same, with the flight's channel blocks shared with other analyses.
std::vector<Finding> findingsOf(const FlightInput& flight, const FlightPhases& phases, const SweepAnalysis& sweeps,
                                const std::vector<MagnetoCheck>& checks, const FindingLimits& limits,
                                const ChannelBlocks& blocks);

}  // namespace torvix::analysis
