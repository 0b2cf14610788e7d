#pragma once
// A flight with what its story must tell: the phases at known times (the
// outside air cooling steadily in the climb, level in the cruise, warming in
// the descent), the fuel it used, and events an analyst would point out,
// each fault or its near miss, with what they truly hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/flight_encoder.h"
#include "sim/realistic.h"

namespace torvix::sim {

enum class StoryEvent { Magneto, DeadPlug, HotClimb, FastCooling, ProbeDropout, LowOil, FailingCharge };

const char* storyEventName(StoryEvent e);  // "magneto", "dead-plug", "hot-climb", ...
bool parseStoryEvent(const std::string& name, StoryEvent& e);

struct StoryPlan {
  bool on = false;  // the phases at known times and the truth; with no event a clean flight
  std::vector<StoryEvent> events;
  bool nearMiss = false;  // each event as its near miss: close to the threshold, on the safe side
};

// What an event truly is. `kind` is the finding it makes ("high_cht",
// "shock_cooling", "probe", "oil_pressure", "charging") or "magneto".
struct TrueEvent {
  std::string kind;
  std::string channel;  // empty: no channel in particular
  std::string verdict;  // a magneto check's: "healthy" or "misfire"
  std::size_t firstRow = 0, lastRow = 0;
  bool nearMiss = false;
  bool planned = true;  // false: the realistic flight's own (a probe's drop-out)
};

struct StoryTruth {
  std::uint16_t interval = 6;
  std::uint8_t hour = 0, minute = 0, second = 0;
  std::vector<std::pair<std::string, std::size_t>> phaseStarts;  // "takeoff", its first row
  double fuelUsed = 0;  // in the flight's fuel unit
  std::vector<TrueEvent> events;
};

// Rewrites the flight (its phases as `phases` says) with the plan and
// returns what it holds. Events a flight cannot carry (low oil pressure on
// a twin, which records none) are left out.
StoryTruth applyStory(Flight& flight, const PhaseRows& phases, std::uint64_t seed, const StoryPlan& plan);

// The keys the truth file gives each flight: ", \"phases\": ..., \"events\": [...]".
std::string storyTruthJson(const StoryTruth& truth);

}  // namespace torvix::sim
