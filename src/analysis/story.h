#pragma once
// A flight told in words: its phases, the fuel it used, its magneto checks
// and its findings, and a short paragraph from start to shut-down that says
// only what the series show, in the flight's own units.
#include <string>
#include <vector>

#include "analysis/findings.h"
#include "analysis/fuel_used.h"
#include "analysis/magneto.h"
#include "analysis/phases.h"
#include "analysis/sweeps.h"

namespace torvix::analysis {

struct FlightStory {
  FlightPhases phases;
  FuelUsed fuel;
  std::vector<MagnetoCheck> checks;
  std::vector<Finding> findings;
  std::string words;  // the paragraph
};

FlightStory storyOf(const FlightInput& flight, const SweepAnalysis& sweeps, const FindingLimits& limits);

// "10:11:04": a sample's time of day.
std::string clockTextAt(const FlightInput& flight, std::size_t sample);

const char* fuelFlowUnitText(FuelUnit unit);      // "GPH", "LPH", "PPH", "KPH"
const char* fuelQuantityUnitText(FuelUnit unit);  // "gal", "L", "lb", "kg"

}  // namespace torvix::analysis
