#pragma once
// Mixture sweeps in a flight's cruise, with what they truly hold: each
// cylinder's peak fuel flow, the probes' lags and noise, and the legs that
// look like sweeps and are not (throttle changes, leaning that stops rich
// of peak, climbs, descents, magneto checks, leaning too fast).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/flight_encoder.h"

namespace torvix::sim {

enum class Distractor { Power, RichOfPeak, Climb, Descent, Magneto, Fast };

struct SweepPlan {
  int sweeps = 0;                 // lean legs per flight
  double gphPerMinute = 1.0;      // the leaning's pace
  double stepGph = 0;             // 0: smooth; else steps of this size with dwells between
  bool richenBack = false;        // each lean leg followed by a rich one at the same pace
  double spreadGph = 0.6;         // first to last peak, when `peaks` is empty
  std::vector<double> peaks;      // per cylinder, GPH leaner than the first to peak
  double noiseF = 2.0;            // the exhaust probes' noise (standard deviation)
  double driftF = 0;              // a slow drift's standard deviation
  double lagSeconds = 6;          // the probes' mean lag
  int lagSpreadPercent = 20;      // each probe's lag up to this much off the mean
  std::string slowProbe;          // a probe three times as slow as the mean; empty: none
  std::vector<Distractor> distractors;

  bool any() const { return sweeps > 0 || !distractors.empty(); }
};

// What a leg truly is: a sweep's times, direction and peaks, or a distractor.
struct TrueLeg {
  std::size_t firstRow = 0, lastRow = 0;
  bool leaner = true;
  int engine = 0;  // 0 the left (or only), 1 the right
  std::string kind;  // "sweep", or the distractor's name
  std::vector<std::string> channels;
  std::vector<double> peakGph, lagSeconds;  // per channel
  double spreadGph = 0;
};

struct FlightTruth {
  unsigned flightNumber = 0;
  std::uint8_t hour = 0, minute = 0, second = 0;
  std::uint16_t interval = 6;
  bool twin = false;
  std::vector<TrueLeg> legs;
  std::string storyJson;  // the story's keys (sim/story_events.h), empty without a story
};

// The seconds of cruise the plan needs.
double cruiseSecondsFor(const SweepPlan& plan);

// Rewrites rows [cruiseFirst, cruiseEnd) of the flight with the plan's legs
// and returns what they hold. Throws EncodeError when the cruise is too
// short or the plan names cylinders the flight lacks.
FlightTruth applySweeps(Flight& flight, std::size_t cruiseFirst, std::size_t cruiseEnd, std::uint64_t seed,
                        const SweepPlan& plan);

const char* distractorName(Distractor d);  // "power", "rich", "climb", "descent", "magneto", "fast"
bool parseDistractor(const std::string& name, Distractor& d);

// The truth of a file's flights as JSON.
std::string truthJson(const std::vector<FlightTruth>& flights);

}  // namespace torvix::sim
