#pragma once
// The pieces the findings share: stretches where a test holds, each
// sample's phase, the spans other analyses own, and words for figures.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/findings.h"
#include "analysis/screen.h"

namespace torvix::analysis::findings {

struct Stretch {
  std::size_t first = 0, last = 0;
};

// The stretches of [from, to] where `holds` does, each lasting at least
// `leastSeconds` (from its first sample to its last). A template: the test
// runs at every sample of a long flight, and is inlined here.
template <typename Holds>
std::vector<Stretch> stretchesWhere(const std::vector<double>& seconds, std::size_t from, std::size_t to,
                                    double leastSeconds, const Holds& holds) {
  std::vector<Stretch> out;
  if (seconds.empty() || to >= seconds.size()) return out;
  for (std::size_t i = from; i <= to; ++i) {
    if (!holds(i)) continue;
    std::size_t j = i;
    while (j < to && holds(j + 1)) ++j;
    if (seconds[j] - seconds[i] >= leastSeconds) out.push_back({i, j});
    i = j;
  }
  return out;
}

// The same over the candidates alone: where `holds` is known false
// outside them (what makes them candidates), the stretches are the same.
template <typename Holds>
std::vector<Stretch> stretchesWhere(const std::vector<double>& seconds, const Candidates& where, double leastSeconds,
                                    const Holds& holds) {
  std::vector<Stretch> out;
  for (const SampleRange& r : where.ranges()) {
    for (const Stretch& s : stretchesWhere(seconds, r.first, r.last, leastSeconds, holds)) out.push_back(s);
  }
  return out;
}

// Per block, the samples a smoothed value (Context::smoothed's) reads for
// the block's own samples and for those a minute on.
struct BlockReads {
  std::size_t earlyFrom, earlyTo, lateFrom, lateTo;
};

// What every finding works from.
struct Context {
  const FlightInput& flight;
  const FindingLimits& limits;
  std::vector<Phase> phaseAt;  // per sample: Other with the engine stopped
  std::vector<char> owned;     // per sample: inside a sweep or a magneto check (bytes: read per sample)
  double perF;                 // the engine's unit per degree F
  bool screen;                 // whether the rules skip what their bounds rule out
  Candidates runningSamples, airborneSamples;

  Context(const FlightInput& f, const FlightPhases& phases, const SweepAnalysis& sweeps,
          const std::vector<MagnetoCheck>& checks, const FindingLimits& limits, const ChannelBlocks& blocks);
  bool airborne(std::size_t i) const;
  bool running(std::size_t i) const { return phaseAt[i] != Phase::Other; }
  std::vector<const Channel*> channels(Role role) const;
  std::string degrees(double engineValue) const;  // "412 °F"
  std::string rate(double perMinute) const;        // "62 °F a minute"
  std::string duration(std::size_t first, std::size_t last) const;  // "3 min 12 s"
  std::string phaseWords(std::size_t first, std::size_t last) const;  // "in the climb"
  // A channel's readings as the mean of half a minute around each, worked
  // out once for the findings that share them.
  const std::vector<double>& smoothed(const Channel& channel) const;
  // The same at the candidates alone (NaN elsewhere): exact only where the
  // channel's readings are whole numbers, unless the candidates are every sample.
  std::vector<double> smoothed(const Channel& channel, const Candidates& where) const;
  const Blocks& blocks(const Channel& channel) const;
  // The sample a minute after each one (the last sample when none is), and
  // what the smoothing reads by blocks (only with screening): worked out
  // once for the rules of rates over a minute.
  const std::vector<std::size_t>& minuteLater() const;
  const std::vector<BlockReads>& blockReads() const;
  std::size_t blockCount() const { return (flight.samples() + Blocks::kSize - 1) / Blocks::kSize; }
  // The blocks for which `may` (of a block) says a rule may hold there, as
  // candidates within `span`; every sample of it without screening.
  template <typename May>
  Candidates blocksWhere(const Candidates& span, const May& may) const {
    if (!screen) return span;
    Candidates out(flight.samples());
    for (std::size_t b = 0; b < blockCount(); ++b) {
      if (may(b)) out.add(b * Blocks::kSize, (b + 1) * Blocks::kSize - 1);
    }
    return out.within(span);
  }

 private:
  mutable std::map<const Channel*, std::vector<double>> smoothed_;
  mutable std::optional<std::vector<std::size_t>> minuteLater_;
  mutable std::optional<std::vector<BlockReads>> blockReads_;
  const ChannelBlocks& blocks_;
};

std::string wholeText(double value);              // "412", "-3"
std::string tenthsText(double value);             // "13.2"
std::string durationWords(long long seconds);     // "45 s", "3 min", "3 min 12 s"

void highCht(const Context& c, std::vector<Finding>& out);
void shockCooling(const Context& c, std::vector<Finding>& out);
void preignition(const Context& c, std::vector<Finding>& out);
void outOfFamily(const Context& c, std::vector<Finding>& out);
void probes(const Context& c, std::vector<Finding>& out);
void oilPressure(const Context& c, std::vector<Finding>& out);
void charging(const Context& c, std::vector<Finding>& out);

}  // namespace torvix::analysis::findings
