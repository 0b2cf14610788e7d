#pragma once
// Mixture sweeps found by themselves: the legs of the fuel flow over which
// the power and the altitude hold and each cylinder's exhaust temperature
// peaks, each cylinder's peak fuel flow, and the spread between the first
// and the last to peak, per leg and for the flight.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/flight_input.h"
#include "analysis/peak_fit.h"
#include "analysis/spread.h"

namespace torvix::analysis {

enum class Refusal { PowerChange, Climb, Descent, NoPeak, TooFast };
std::string_view refusalName(Refusal refusal);  // "power_change", "climb", ...

struct CylinderPeak {
  std::string channel;
  int cylinder = 0;
  PeakFit fit;  // fit.bracketed false: the leg gives this cylinder no peak
};

struct Sweep {
  std::size_t first = 0, last = 0;  // samples, both included
  bool leaner = true;
  Engine engine = Engine::None;
  char grade = 'C';
  double fuelFlowFrom = 0, fuelFlowTo = 0;
  std::vector<double> fuelFlow;  // the smoothed fuel flow of each of the leg's samples
  std::vector<CylinderPeak> cylinders;  // in cylinder order
  std::optional<Spread> spread;         // none unless every peak is bracketed
  std::string firstToPeak, lastToPeak;  // at the richest and the leanest fuel flow; empty without a spread
  std::optional<std::size_t> pair;      // the other leg of a lean-and-rich pair
  std::string slowProbe;                // empty: none much slower than the others
  double manifoldPressure = kNotAvailable, rpm = kNotAvailable;  // the leg's medians
  // How fast the probes drift (temperature a second, squared) in the steady
  // cruise before the leg; NaN where the leg has none before it.
  double driftSlopeVariance = kNotAvailable;
};

struct RefusedLeg {
  std::size_t first = 0, last = 0;
  Engine engine = Engine::None;
  Refusal reason = Refusal::NoPeak;
};

struct FlightSpread {
  Spread spread;
  std::vector<std::size_t> sweeps;  // the legs it combines
};

struct SweepAnalysis {
  std::vector<Sweep> sweeps;       // in time order
  std::vector<RefusedLeg> refused;  // in time order
  // Per engine: a single's under Engine::None, a twin's under Left and Right.
  std::optional<FlightSpread> single, left, right;
};

SweepAnalysis analyseSweeps(const FlightInput& flight);

}  // namespace torvix::analysis
