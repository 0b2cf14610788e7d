/*
 * Prepares what the detectors of a flight's findings share, runs them one after another and puts
 * their results in time order. findingsOf builds one Context per call, and every detector reads it
 * and adds to the same list. The Context marks each sample's phase and whether a sweep or magneto
 * check owns it, and keeps smoothed series and minute-ahead indices once worked out. Overlapping
 * findings are dropped only after the last detector, since that step compares the results of two
 * of them.
 */
#include "analysis/findings.h"

#include <algorithm>
#include <cmath>

#include "analysis/finding_kit.h"
#include "analysis/series_math.h"

namespace torvix::analysis {

namespace findings {

Context::Context(const FlightInput& f, const FlightPhases& phases, const SweepAnalysis& sweeps,
                 const std::vector<MagnetoCheck>& checks, const FindingLimits& l, const ChannelBlocks& blocks)
    : flight(f), limits(l), phaseAt(f.samples(), Phase::Other), owned(f.samples(), 0),
      perF(perFahrenheitDegree(f.engineCelsius)), screen(screening()), runningSamples(f.samples()),
      airborneSamples(f.samples()), blocks_(blocks) {
  for (const PhaseSpan& s : phases.spans) std::fill(phaseAt.begin() + s.first, phaseAt.begin() + s.last + 1, s.phase);
  // A second loop, because airborne() reads phaseAt, which the first must have filled. Testing a
  // span's first sample is enough when spans do not overlap.
  for (const PhaseSpan& s : phases.spans) {
    if (s.phase != Phase::Other) runningSamples.add(s.first, s.last);
    if (airborne(s.first)) airborneSamples.add(s.first, s.last);
  }
  const auto own = [&](std::size_t a, std::size_t b) {
    // Both ends are included, so the fill runs to b + 1, cut at the series' end.
    std::fill(owned.begin() + a, owned.begin() + std::min(b + 1, owned.size()), 1);
  };
  for (const Sweep& s : sweeps.sweeps) own(s.first, s.last);
  // A magneto check owns up to ten samples after its last one too, fewer when the flight ends
  // sooner.
  for (const MagnetoCheck& m : checks) own(m.first(), std::min(m.last() + 10, owned.size() - 1));
}

namespace {

constexpr double kMinute = 60;
constexpr double kSmoothSeconds = 15;

}  // namespace

const std::vector<double>& Context::smoothed(const Channel& channel) const {
  // The key is the channel's address, so the flight's channels must stay where they are while this
  // Context is used.
  auto it = smoothed_.find(&channel);
  if (it == smoothed_.end()) it = smoothed_.emplace(&channel, movingMean(flight.seconds, channel.values, kSmoothSeconds)).first;
  return it->second;
}

std::vector<double> Context::smoothed(const Channel& channel, const Candidates& where) const {
  // Only the whole series is shared through the cache; a partial one depends on `where` and is
  // worked out at each call.
  if (where.everything()) return smoothed(channel);
  return movingMean(flight.seconds, channel.values, kSmoothSeconds, where);
}

const std::vector<std::size_t>& Context::minuteLater() const {
  if (minuteLater_) return *minuteLater_;
  const std::vector<double>& t = flight.seconds;
  std::vector<std::size_t> later(t.size());
  std::size_t j = 0;
  // Since times rise, j never has to go back. With a sample every 6 s, sample 0 gets sample 10.
  // Near the end it stays at the last sample, which may be less than a minute ahead, so users must
  // allow for that.
  for (std::size_t i = 0; i < t.size(); ++i) {
    while (j + 1 < t.size() && t[j] < t[i] + kMinute) ++j;
    later[i] = j;
  }
  return *(minuteLater_ = std::move(later));
}

const std::vector<BlockReads>& Context::blockReads() const {
  if (blockReads_) return *blockReads_;
  const std::vector<double>& t = flight.seconds;
  const std::vector<std::size_t>& later = minuteLater();
  std::vector<BlockReads> out(blockCount());
  // Every end only moves on from one block to the next: walked, not searched.
  std::size_t ef = 0, et = 0, lf = 0, lt = 0;
  const auto firstFrom = [&](std::size_t& at, double time) {
    while (at < t.size() && t[at] < time) ++at;
    return at;
  };
  const auto lastUpTo = [&](std::size_t& at, double time) {
    while (at + 1 < t.size() && t[at + 1] <= time) ++at;
    return at;
  };
  // Without screening the entries keep their default values and must not be used as ranges.
  for (std::size_t b = 0; b < out.size() && screen; ++b) {
    const std::size_t a = b * Blocks::kSize, z = std::min(t.size(), a + Blocks::kSize) - 1;
    // For a block of samples, the readings its smoothed values can draw on, 15 s to either side,
    // then the same for the samples a minute later. The four cursors outlive each step, which
    // works because all four target times rise with b.
    out[b] = {firstFrom(ef, t[a] - kSmoothSeconds), lastUpTo(et, t[z] + kSmoothSeconds),
              firstFrom(lf, t[later[a]] - kSmoothSeconds), lastUpTo(lt, t[later[z]] + kSmoothSeconds)};
  }
  return *(blockReads_ = std::move(out));
}

const Blocks& Context::blocks(const Channel& channel) const { return blocks_.of(channel.values); }

bool Context::airborne(std::size_t i) const {
  const Phase p = phaseAt[i];
  return p == Phase::Takeoff || p == Phase::Climb || p == Phase::Cruise || p == Phase::Descent;
}

std::vector<const Channel*> Context::channels(Role role) const {
  std::vector<const Channel*> out;
  for (const Channel& ch : flight.channels) {
    if (ch.role == role) out.push_back(&ch);
  }
  return out;
}

std::string wholeText(double value) { return std::to_string(std::llround(value)); }

std::string tenthsText(double value) {
  // Rounding to whole tenths first carries properly and avoids a negative zero: 9.96 gives "10.0"
  // and -0.04 gives "0.0". The sign is written apart because -3 / 10 is 0 and would lose it.
  const long long n = std::llround(value * 10);
  const long long a = n < 0 ? -n : n;
  std::string text = n < 0 ? "-" : "";
  text += std::to_string(a / 10);
  text += '.';
  text += std::to_string(a % 10);
  return text;
}

std::string durationWords(long long seconds) {
  if (seconds < 60) return std::to_string(seconds) + " s";
  std::string words = std::to_string(seconds / 60) + " min";
  if (seconds % 60) {
    words += ' ';
    words += std::to_string(seconds % 60);
    words += " s";
  }
  return words;
}

std::string Context::degrees(double v) const {
  // The literal is split because a hex escape takes every hex digit after it, and C and F are hex
  // digits.
  return wholeText(v) + (flight.engineCelsius ? " \xC2\xB0" "C" : " \xC2\xB0" "F");
}

std::string Context::rate(double perMinute) const { return degrees(perMinute) + " a minute"; }

std::string Context::duration(std::size_t first, std::size_t last) const {
  // Up to the next sample: each reading stands for its interval.
  const std::vector<double>& t = flight.seconds;
  // The flight's last sample has no next one, so it is given the length of the interval before it.
  const double end = last + 1 < t.size() ? t[last + 1] : t[last] + (last > 0 ? t[last] - t[last - 1] : 0);
  return durationWords(std::llround(end - t[first]));
}

std::string Context::phaseWords(std::size_t first, std::size_t last) const {
  // The phase most of the span lies in.
  std::size_t counts[8] = {};
  for (std::size_t i = first; i <= last; ++i) ++counts[static_cast<std::size_t>(phaseAt[i])];
  // Phase values must stay below 8 to fit counts. On a tie the phase declared first wins.
  const auto most = static_cast<Phase>(std::max_element(std::begin(counts), std::end(counts)) - std::begin(counts));
  if (most == Phase::Other) return "";
  if (most == Phase::Runup) return " in the run-up";
  if (most == Phase::Takeoff) return " in the take-off";
  return " in the " + std::string(phaseName(most));
}

namespace {

const Channel* channelNamed(const FlightInput& f, const std::string& name) {
  for (const Channel& c : f.channels) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// A cylinder heating towards pre-ignition leaves its family too, from then
// on: one event, told once, as the more urgent.
void dropWhatPreignitionTells(const FlightInput& f, std::vector<Finding>& out) {
  const auto told = [&](const Finding& x) {
    if (x.kind != FindingKind::OutOfFamily) return false;
    const Channel* a = channelNamed(f, x.channel);
    for (const Finding& p : out) {
      // Only a pre-ignition starting after the other finding has ended is passed over; how long it
      // lasted does not matter. One starting at sample 300 drops a finding over 250 to 400 on the
      // same cylinder and engine, but keeps one over 100 to 200.
      if (p.kind != FindingKind::Preignition || p.first > x.last) continue;
      const Channel* b = channelNamed(f, p.channel);
      if (a && b && a->cylinder == b->cylinder && a->engine == b->engine) return true;
    }
    return false;
  };
  out.erase(std::remove_if(out.begin(), out.end(), told), out.end());
}

}  // namespace

}  // namespace findings

std::string_view findingKindName(FindingKind kind) {
  switch (kind) {
    case FindingKind::HighCht: return "high_cht";
    case FindingKind::ShockCooling: return "shock_cooling";
    case FindingKind::Preignition: return "preignition";
    case FindingKind::OilPressure: return "oil_pressure";
    case FindingKind::Charging: return "charging";
    case FindingKind::OutOfFamily: return "out_of_family";
    case FindingKind::Probe: break;
  }
  return "probe";
}

std::vector<Finding> findingsOf(const FlightInput& flight, const FlightPhases& phases, const SweepAnalysis& sweeps,
                                const std::vector<MagnetoCheck>& checks, const FindingLimits& limits) {
  // The temporary blocks live until the call returns, so they outlast the Context made inside it.
  return findingsOf(flight, phases, sweeps, checks, limits, ChannelBlocks{});
}

std::vector<Finding> findingsOf(const FlightInput& flight, const FlightPhases& phases, const SweepAnalysis& sweeps,
                                const std::vector<MagnetoCheck>& checks, const FindingLimits& limits,
                                const ChannelBlocks& blocks) {
  std::vector<Finding> out;
  // Intervals need two samples, and the Context's index arithmetic counts on a series that is not
  // empty.
  if (flight.samples() < 2) return out;
  const findings::Context c(flight, phases, sweeps, checks, limits, blocks);
  findings::highCht(c, out);
  findings::shockCooling(c, out);
  findings::preignition(c, out);
  findings::probes(c, out);
  findings::oilPressure(c, out);
  findings::charging(c, out);
  findings::outOfFamily(c, out);  // after the probes: a failing probe is no cylinder leaving its family
  findings::dropWhatPreignitionTells(flight, out);
  // Stable, so findings that start at the same sample keep the order in which the detectors ran.
  std::stable_sort(out.begin(), out.end(), [](const Finding& a, const Finding& b) { return a.first < b.first; });
  return out;
}

}  // namespace torvix::analysis
