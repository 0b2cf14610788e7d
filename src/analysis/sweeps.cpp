#include "analysis/sweeps.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "analysis/engine_channels.h"
#include "analysis/phases.h"
#include "analysis/series_math.h"
#include "analysis/sweep_legs.h"

namespace torvix::analysis {

namespace {

// The power holds: manifold pressure within about 1 inHg, RPM within about
// 40, each taken as medians over half a minute so noise does not count.
constexpr double kHoldInHg = 1.0;
constexpr double kHoldRpm = 40;
constexpr double kHoldHalfSeconds = 15;
constexpr double kShortestSeconds = 30;
constexpr double kFastestGphPerMinute = 5.0;
constexpr double kNearTopFahrenheit = 40;
constexpr double kFallFahrenheit = 15;
// The longest wait between the lean leg of a pair and its rich leg.
constexpr double kPairGapSeconds = 300;
// Thermocouples' lags differ by a few seconds from probe to probe; a single
// leg's peaks are shifted by its pace times that, which a pair cancels.
constexpr double kLagSpreadSeconds = 1.5;
constexpr double kPairLagShare = 0.4;  // per GPH
// How far a quadratic's vertex may lie from the true peak of a curve that
// falls faster lean of peak than rich of it, and the fuel flow's 0.1 steps.
constexpr double kModelErrorGph = 0.01;
// The steady stretch before a leg over which the probes' drift is read.
constexpr double kHoldSeconds = 120, kShortestHoldSeconds = 40;
constexpr double kLevelGph = 0.12;  // the hold's fuel flow stays this near the leg's start (its 0.1 steps and a little)
constexpr std::size_t kFewestHoldSamples = 5;
// How long after a leg its probes may still be falling from their lag.
constexpr double kLagTailSeconds = 30;
// A probe is much slower than the others at twice their median lag, when
// the difference stands out of its error.
constexpr double kSlowLagFactor = 2.0;
constexpr double kSlowLagErrors = 3.0;
constexpr double kGradeASeconds = 120;
constexpr std::size_t kGradeASamples = 12, kGradeBSamples = 6;

std::uint64_t mixed(std::uint64_t seed, std::uint64_t value) {
  std::uint64_t z = seed + 0x9E3779B97F4A7C15ull * (value + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

template <typename T>
std::vector<T> sliceOf(const std::vector<T>& v, std::size_t first, std::size_t last) {
  return std::vector<T>(v.begin() + static_cast<std::ptrdiff_t>(first), v.begin() + static_cast<std::ptrdiff_t>(last) + 1);
}

struct LegContext {
  const FlightInput& flight;
  const PhaseReader& phases;
  const EngineChannels& channels;
  const std::vector<double>& smoothed;
};

// The leg's pace where it moves: its readings from a fifth of the way to
// four fifths, so that neither the smoothing nor a dwell at an end slows
// a quick move down.
double corePace(const LegContext& x, const FuelFlowLeg& leg) {
  const std::vector<double>& ff = x.channels.fuelFlow->values;
  const double change = leg.to - leg.from;
  const double at20 = leg.from + 0.2 * change, at80 = leg.from + 0.8 * change;
  const auto past = [&](double v, double level) { return change < 0 ? v <= level : v >= level; };
  std::size_t first = leg.first, last = leg.last;
  while (first < leg.last && !(isAvailable(ff[first]) && past(ff[first], at20))) ++first;
  while (last > first && !(isAvailable(ff[last]) && !past(ff[last], at80))) --last;
  const double seconds = x.flight.seconds[std::min(last + 1, leg.last)] - x.flight.seconds[first];
  return 0.6 * std::fabs(change) / std::max(seconds, 1.0);
}

std::optional<Refusal> refusalOfPhaseOrPower(const LegContext& x, const FuelFlowLeg& leg) {
  const Phase phase = x.phases.phaseOfSpan(leg.first, leg.last);
  if (phase == Phase::Climb) return Refusal::Climb;
  if (phase == Phase::Descent) return Refusal::Descent;
  const auto moves = [&](const Channel* c, double hold) {
    return c != nullptr && steadyRange(x.flight.seconds, c->values, leg.first, leg.last, kHoldHalfSeconds) > hold;
  };
  if (moves(x.channels.manifoldPressure, kHoldInHg) || moves(x.channels.rpm, kHoldRpm)) return Refusal::PowerChange;
  const double perMinute = corePace(x, leg) * 60.0;
  const double seconds = std::fabs(leg.to - leg.from) / std::max(corePace(x, leg), 1e-9);
  if (seconds < kShortestSeconds || perMinute > kFastestGphPerMinute * perGallon(x.flight.fuelUnit)) {
    return Refusal::TooFast;
  }
  return std::nullopt;
}

// A slow drift of the probes moves a leg's temperatures along with the
// time, which over a leg is along with the fuel flow: it shifts each vertex
// by the drift's slope over twice the curvature times the pace, and the
// fit's residuals cannot show it. The slopes in the steady cruise before
// the leg, less what their noise alone gives, tell how large it runs.
double driftSlopeVariance(const LegContext& x, const FuelFlowLeg& leg) {
  const std::vector<double>& t = x.flight.seconds;
  const double level = kLevelGph * perGallon(x.flight.fuelUnit);
  std::size_t from = leg.first;
  const auto steady = [&](std::size_t i) { return std::fabs(x.smoothed[i] - x.smoothed[leg.first]) <= level; };
  while (from > 0 && t[leg.first] - t[from - 1] <= kHoldSeconds && steady(from - 1)) --from;
  // After a move of the fuel flow the probes still follow it for a while.
  if (from > 0 && !steady(from - 1)) {
    const double settled = t[from] + kLagTailSeconds;
    while (from < leg.first && t[from] < settled) ++from;
  }
  if (leg.first < from + kFewestHoldSamples || t[leg.first] - t[from] < kShortestHoldSeconds) return kNotAvailable;
  const std::size_t to = leg.first - 1;
  std::vector<double> slopes, noiseVariances;
  for (const Channel* c : x.channels.exhaust) {
    const double slope = slopeOf(t, c->values, from, to);
    double n = 0, tt = 0, tMean = 0, residuals = 0;
    for (std::size_t i = from; i <= to; ++i) {
      if (isAvailable(c->values[i])) n += 1, tMean += t[i];
    }
    if (n < kFewestHoldSamples) continue;
    tMean /= n;
    const double mean = medianOf(c->values, from, to);
    for (std::size_t i = from; i <= to; ++i) {
      if (!isAvailable(c->values[i])) continue;
      const double r = c->values[i] - mean - slope * (t[i] - tMean);
      residuals += r * r, tt += (t[i] - tMean) * (t[i] - tMean);
    }
    slopes.push_back(slope);
    noiseVariances.push_back(residuals / std::max(n - 2, 1.0) / std::max(tt, 1e-9));
  }
  if (slopes.size() < 2) return 0.0;
  // A change all probes share (the air, the power) moves every vertex
  // alike and the spread not: only the slopes' scatter about their mean
  // counts, less what their noise alone gives.
  double mean = 0, noise = 0;
  for (std::size_t i = 0; i < slopes.size(); ++i) mean += slopes[i], noise += noiseVariances[i];
  mean /= static_cast<double>(slopes.size()), noise /= static_cast<double>(slopes.size());
  double scatter = 0;
  for (double slope : slopes) scatter += (slope - mean) * (slope - mean);
  return std::max(0.0, scatter / static_cast<double>(slopes.size() - 1) - noise);
}

// The probes drift alike all flight, but one hold's slopes tell their drift
// only roughly (a handful of probes, a minute or two): the legs of the
// engine share the mean of their holds' figures, each lean leg's once (a
// rich leg of a pair reads its lean leg's).
void poolDrift(std::vector<Sweep>& sweeps) {
  double sum = 0;
  int holds = 0;
  for (const Sweep& s : sweeps) {
    if (isAvailable(s.driftSlopeVariance) && (!s.pair || s.leaner)) sum += s.driftSlopeVariance, ++holds;
  }
  if (holds == 0) return;
  for (Sweep& s : sweeps) s.driftSlopeVariance = sum / holds;
}

void allowForDrift(const FlightInput& f, Sweep& s) {
  const double variance = isAvailable(s.driftSlopeVariance) ? s.driftSlopeVariance : 0.0;
  const double pace = std::fabs(s.fuelFlowTo - s.fuelFlowFrom) / std::max(f.seconds[s.last] - f.seconds[s.first], 1.0);
  for (CylinderPeak& c : s.cylinders) {
    if (!(c.fit.a < 0)) continue;
    const double shift = std::sqrt(variance) / (2 * -c.fit.a * pace);
    c.fit.standardError = std::sqrt(c.fit.standardError * c.fit.standardError + shift * shift);
  }
}

Sweep sweepOfLeg(const LegContext& x, const FuelFlowLeg& leg) {
  Sweep s;
  s.first = leg.first, s.last = leg.last, s.leaner = leg.leaner, s.engine = x.channels.engine;
  s.fuelFlowFrom = leg.from, s.fuelFlowTo = leg.to;
  s.fuelFlow = sliceOf(x.smoothed, leg.first, leg.last);
  const std::vector<double> seconds = sliceOf(x.flight.seconds, leg.first, leg.last);
  const double perDegree = perFahrenheitDegree(x.flight.engineCelsius);
  const PeakFitLimits limits{kNearTopFahrenheit * perDegree, kFallFahrenheit * perDegree,
                             kModelErrorGph * perGallon(x.flight.fuelUnit)};
  std::size_t tailEnd = leg.last;
  while (tailEnd + 1 < x.flight.samples() && x.flight.seconds[tailEnd + 1] - x.flight.seconds[leg.last] <= kLagTailSeconds) {
    ++tailEnd;
  }
  for (const Channel* c : x.channels.exhaust) {
    const std::vector<double> after(c->values.begin() + static_cast<std::ptrdiff_t>(leg.last) + 1,
                                    c->values.begin() + static_cast<std::ptrdiff_t>(tailEnd) + 1);
    s.cylinders.push_back(
        {c->name, c->cylinder, fitPeak(seconds, s.fuelFlow, sliceOf(c->values, leg.first, leg.last), after, limits)});
  }
  s.driftSlopeVariance = driftSlopeVariance(x, leg);
  if (x.channels.manifoldPressure) s.manifoldPressure = medianOf(x.channels.manifoldPressure->values, leg.first, leg.last);
  if (x.channels.rpm) s.rpm = medianOf(x.channels.rpm->values, leg.first, leg.last);
  return s;
}

std::size_t peakedCount(const Sweep& s) {
  return static_cast<std::size_t>(std::count_if(s.cylinders.begin(), s.cylinders.end(),
                                                [](const CylinderPeak& c) { return c.fit.peaked; }));
}
bool allBracketed(const Sweep& s) {
  return s.cylinders.size() >= 2 &&
         std::all_of(s.cylinders.begin(), s.cylinders.end(), [](const CylinderPeak& c) { return c.fit.bracketed; });
}

double durationOf(const FlightInput& f, const Sweep& s) { return f.seconds[s.last] - f.seconds[s.first]; }
double paceOf(const FlightInput& f, const Sweep& s) {
  return std::fabs(s.fuelFlowTo - s.fuelFlowFrom) / std::max(durationOf(f, s), 1.0);  // per second
}

bool samePower(const Sweep& a, const Sweep& b) {
  const auto near = [](double x, double y, double hold) { return !isAvailable(x) || !isAvailable(y) || std::fabs(x - y) <= hold; };
  return a.engine == b.engine && near(a.manifoldPressure, b.manifoldPressure, kHoldInHg) && near(a.rpm, b.rpm, kHoldRpm);
}

void pairLegs(const FlightInput& f, std::vector<Sweep>& sweeps) {
  for (std::size_t i = 0; i + 1 < sweeps.size(); ++i) {
    Sweep& lean = sweeps[i];
    for (std::size_t j = i + 1; j < sweeps.size(); ++j) {
      Sweep& rich = sweeps[j];
      if (rich.engine != lean.engine) continue;
      if (lean.leaner && !rich.leaner && !lean.pair && samePower(lean, rich) &&
          f.seconds[rich.first] - f.seconds[lean.last] <= kPairGapSeconds) {
        lean.pair = j, rich.pair = i;
      }
      break;  // only the next leg of the same engine
    }
  }
}

// The peaks a leg (or its pair) gives, one per cylinder, bracketed or not.
struct UnitPeaks {
  std::vector<std::string> channels;
  std::vector<PeakEstimate> peaks;
  bool complete = false;
};

UnitPeaks peaksOf(const FlightInput& f, const std::vector<Sweep>& sweeps, std::size_t i) {
  const Sweep& s = sweeps[i];
  UnitPeaks u;
  u.complete = allBracketed(s);
  const Sweep* other = s.pair ? &sweeps[*s.pair] : nullptr;
  if (other) u.complete = u.complete && allBracketed(*other) && other->cylinders.size() == s.cylinders.size();
  if (!u.complete) return u;
  const double lag = paceOf(f, s) * kLagSpreadSeconds;
  for (std::size_t c = 0; c < s.cylinders.size(); ++c) {
    const PeakFit& a = s.cylinders[c].fit;
    u.channels.push_back(s.cylinders[c].channel);
    if (other == nullptr) {
      u.peaks.push_back({a.fuelFlow, std::sqrt(a.standardError * a.standardError + lag * lag)});
      continue;
    }
    const PeakFit& b = other->cylinders[c].fit;
    // The pair cancels each probe's lag only to first order: the curve
    // falls faster lean of peak, so a bias of about the shift's square
    // (over the curve's width) remains, which differs with each probe's
    // lag and curvature.
    const double shift = std::fabs(b.fuelFlow - a.fuelFlow) / 2;
    const double residualLag = kPairLagShare * shift * shift / perGallon(f.fuelUnit);
    u.peaks.push_back({(a.fuelFlow + b.fuelFlow) / 2,
                       std::sqrt((a.standardError * a.standardError + b.standardError * b.standardError) / 4 +
                                 residualLag * residualLag)});
  }
  return u;
}

void nameFirstAndLast(Sweep& s, const UnitPeaks& u) {
  const auto [leanest, richest] = std::minmax_element(
      u.peaks.begin(), u.peaks.end(), [](const PeakEstimate& a, const PeakEstimate& b) { return a.fuelFlow < b.fuelFlow; });
  s.firstToPeak = u.channels[static_cast<std::size_t>(richest - u.peaks.begin())];
  s.lastToPeak = u.channels[static_cast<std::size_t>(leanest - u.peaks.begin())];
}

// In a pair, each probe's lag from how far its lean and rich peaks lie
// apart; a probe much slower than the others is named.
std::string slowProbeOf(const FlightInput& f, const Sweep& lean, const Sweep& rich) {
  const double paces = paceOf(f, lean) + paceOf(f, rich);
  std::vector<double> lags, errors;
  for (std::size_t c = 0; c < lean.cylinders.size(); ++c) {
    const PeakFit& a = lean.cylinders[c].fit;
    const PeakFit& b = rich.cylinders[c].fit;
    lags.push_back((b.fuelFlow - a.fuelFlow) / paces);
    errors.push_back(std::sqrt(a.standardError * a.standardError + b.standardError * b.standardError) / paces);
  }
  std::string slowest;
  double most = 0;
  for (std::size_t c = 0; c < lags.size(); ++c) {
    std::vector<double> others(lags);
    others.erase(others.begin() + static_cast<std::ptrdiff_t>(c));
    const double usual = std::max(percentile(others, 0.5), 1.0);
    const double excess = lags[c] - usual;
    if (lags[c] >= kSlowLagFactor * usual && excess >= kSlowLagErrors * errors[c] && excess > most) {
      most = excess;
      slowest = lean.cylinders[c].channel;
    }
  }
  return slowest;
}

char gradeOf(const FlightInput& f, const Sweep& s) {
  if (!allBracketed(s)) return 'C';
  std::size_t fewest = s.cylinders.front().fit.samples;
  for (const CylinderPeak& c : s.cylinders) fewest = std::min(fewest, c.fit.samples);
  if (durationOf(f, s) >= kGradeASeconds && (fewest >= kGradeASamples || s.pair)) return 'A';
  return fewest >= kGradeBSamples ? 'B' : 'C';
}

void finishSweeps(const FlightInput& f, std::vector<Sweep>& sweeps) {
  pairLegs(f, sweeps);
  // The rich leg of a pair follows the lean one closely: the lean one's
  // steady cruise tells the drift for both (before the rich leg the probes
  // still follow the lean one, which is no drift).
  for (Sweep& s : sweeps) {
    if (s.pair && !s.leaner && isAvailable(sweeps[*s.pair].driftSlopeVariance)) {
      s.driftSlopeVariance = sweeps[*s.pair].driftSlopeVariance;
    }
    if (s.pair && !isAvailable(s.driftSlopeVariance)) s.driftSlopeVariance = sweeps[*s.pair].driftSlopeVariance;
  }
  poolDrift(sweeps);
  for (Sweep& s : sweeps) allowForDrift(f, s);
  for (std::size_t i = 0; i < sweeps.size(); ++i) {
    Sweep& s = sweeps[i];
    s.grade = gradeOf(f, s);
    if (s.pair && s.leaner && allBracketed(s) && allBracketed(sweeps[*s.pair])) {
      s.slowProbe = sweeps[*s.pair].slowProbe = slowProbeOf(f, s, sweeps[*s.pair]);
    }
    const UnitPeaks u = peaksOf(f, sweeps, i);
    if (!u.complete) continue;
    // The two legs of a pair give the pair's spread, so the same seed.
    const std::size_t unitIndex = s.pair ? std::min(i, *s.pair) : i;
    s.spread = spreadOf(u.peaks, f.fuelUnit, mixed(f.seed, unitIndex));
    nameFirstAndLast(s, u);
  }
}

// Several sweeps at one power: each cylinder's peak as an offset from its
// sweep's mean peak, the offsets averaged by their errors.
std::optional<FlightSpread> combined(const FlightInput& f, const std::vector<Sweep>& sweeps, Engine engine) {
  std::vector<std::size_t> units;  // a leg alone or the first of its pair
  for (std::size_t i = 0; i < sweeps.size(); ++i) {
    if (sweeps[i].engine == engine && sweeps[i].spread && (!sweeps[i].pair || *sweeps[i].pair > i)) units.push_back(i);
  }
  std::vector<std::size_t> best;
  for (std::size_t anchor : units) {
    std::vector<std::size_t> group;
    for (std::size_t u : units) {
      if (samePower(sweeps[anchor], sweeps[u]) && sweeps[u].cylinders.size() == sweeps[anchor].cylinders.size()) group.push_back(u);
    }
    if (group.size() > best.size()) best = group;
  }
  if (best.empty()) return std::nullopt;
  const std::size_t cylinders = sweeps[best.front()].cylinders.size();
  std::vector<double> weighted(cylinders, 0.0), weights(cylinders, 0.0);
  FlightSpread out;
  for (std::size_t u : best) {
    const UnitPeaks p = peaksOf(f, sweeps, u);
    double mean = 0;
    for (const PeakEstimate& e : p.peaks) mean += e.fuelFlow / static_cast<double>(cylinders);
    for (std::size_t c = 0; c < cylinders; ++c) {
      const double w = 1.0 / std::max(p.peaks[c].standardError * p.peaks[c].standardError, 1e-9);
      weighted[c] += w * (p.peaks[c].fuelFlow - mean);
      weights[c] += w;
    }
    out.sweeps.push_back(u);
    if (sweeps[u].pair) out.sweeps.push_back(*sweeps[u].pair);
  }
  std::sort(out.sweeps.begin(), out.sweeps.end());
  std::vector<PeakEstimate> peaks;
  for (std::size_t c = 0; c < cylinders; ++c) peaks.push_back({weighted[c] / weights[c], 1.0 / std::sqrt(weights[c])});
  out.spread = spreadOf(peaks, f.fuelUnit, mixed(f.seed, 1000 + static_cast<std::uint64_t>(engine)));
  return out;
}

bool bigEnough(const FuelFlowLeg& leg, FuelUnit unit) {
  const double change = std::fabs(leg.to - leg.from);
  return change >= 1.0 * perGallon(unit) && change >= 0.08 * std::fabs(leg.from);
}

void lookAtLeg(const LegContext& x, const FuelFlowLeg& leg, SweepAnalysis& out) {
  const Engine engine = x.channels.engine;
  if (const std::optional<Refusal> refusal = refusalOfPhaseOrPower(x, leg)) {
    // A power change, a wait and then leaning: each part on its own.
    if (refusal != Refusal::TooFast) {
      if (const auto parts = splitAtDwell(x.flight.seconds, x.smoothed, leg, x.flight.fuelUnit)) {
        for (const FuelFlowLeg& part : {parts->first, parts->second}) {
          if (bigEnough(part, x.flight.fuelUnit)) lookAtLeg(x, part, out);
        }
        return;
      }
    }
    out.refused.push_back({leg.first, leg.last, engine, *refusal});
    return;
  }
  Sweep s = sweepOfLeg(x, leg);
  // A sweep's exhausts peak; whether the leg pins each peak down is the
  // fit's to say (a leg that stops soon after its last peak, read by slow
  // probes, shows the fall after it only once the leg is over).
  if (2 * peakedCount(s) < s.cylinders.size() || peakedCount(s) == 0) {
    out.refused.push_back({leg.first, leg.last, engine, Refusal::NoPeak});
    return;
  }
  out.sweeps.push_back(std::move(s));
}

void analyseEngine(const FlightInput& f, const PhaseReader& phases, Engine engine, SweepAnalysis& out) {
  const EngineChannels channels = channelsOf(f, engine);
  if (channels.fuelFlow == nullptr || channels.exhaust.empty()) return;
  const std::vector<double> smoothed = smoothFuelFlow(f.seconds, channels.fuelFlow->values);
  const LegContext context{f, phases, channels, smoothed};
  for (const FuelFlowLeg& leg : fuelFlowLegs(f.seconds, smoothed, f.fuelUnit)) lookAtLeg(context, leg, out);
}

// Sorting the legs of both engines into time order moves the pair indices.
void sortInTime(SweepAnalysis& a) {
  std::vector<std::size_t> order(a.sweeps.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return a.sweeps[x].first < a.sweeps[y].first; });
  std::vector<std::size_t> position(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) position[order[i]] = i;
  std::vector<Sweep> sorted;
  for (std::size_t i : order) {
    sorted.push_back(std::move(a.sweeps[i]));
    if (sorted.back().pair) sorted.back().pair = position[*sorted.back().pair];
  }
  a.sweeps = std::move(sorted);
  std::stable_sort(a.refused.begin(), a.refused.end(), [](const RefusedLeg& x, const RefusedLeg& y) { return x.first < y.first; });
}

}  // namespace

std::string_view refusalName(Refusal refusal) {
  switch (refusal) {
    case Refusal::PowerChange: return "power_change";
    case Refusal::Climb: return "climb";
    case Refusal::Descent: return "descent";
    case Refusal::NoPeak: return "no_peak";
    case Refusal::TooFast: return "too_fast";
  }
  return "no_peak";
}

SweepAnalysis analyseSweeps(const FlightInput& flight) {
  SweepAnalysis out;
  if (flight.samples() < 3) return out;
  const PhaseReader phases(flight);
  const std::vector<Engine> engines = enginesOf(flight);
  for (Engine engine : engines) {
    SweepAnalysis one;
    analyseEngine(flight, phases, engine, one);
    finishSweeps(flight, one.sweeps);
    std::optional<FlightSpread> figure = combined(flight, one.sweeps, engine);
    // Indices into the flight's list once both engines' legs are in it.
    const std::size_t offset = out.sweeps.size();
    for (Sweep& s : one.sweeps) {
      if (s.pair) *s.pair += offset;
    }
    if (figure) {
      for (std::size_t& i : figure->sweeps) i += offset;
    }
    (engine == Engine::Right ? out.right : engine == Engine::Left ? out.left : out.single) = figure;
    for (Sweep& s : one.sweeps) out.sweeps.push_back(std::move(s));
    for (RefusedLeg& r : one.refused) out.refused.push_back(r);
  }
  if (engines.size() > 1) {
    // The figures' indices follow the sort too.
    std::vector<std::size_t> firsts;
    for (const Sweep& s : out.sweeps) firsts.push_back(s.first);
    sortInTime(out);
    for (std::optional<FlightSpread>* figure : {&out.left, &out.right}) {
      if (!*figure) continue;
      for (std::size_t& i : (*figure)->sweeps) {
        for (std::size_t k = 0; k < out.sweeps.size(); ++k) {
          if (out.sweeps[k].first == firsts[i] && out.sweeps[k].engine == (figure == &out.left ? Engine::Left : Engine::Right)) i = k;
        }
      }
      std::sort((*figure)->sweeps.begin(), (*figure)->sweeps.end());
    }
  }
  return out;
}

}  // namespace torvix::analysis
