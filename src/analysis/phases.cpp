#include "analysis/phases.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <utility>

#include "analysis/series_math.h"

namespace torvix::analysis {

namespace {

// Half the window over which the outside air's trend is taken.
constexpr double kTrendHalfSeconds = 60;
// A climb or a descent at a few hundred feet a minute moves the outside air
// by about 2 F a minute; level flight by much less.
constexpr double kClimbFahrenheitPerMinute = 1.0;
// What the outside air may move over a sweep while the altitude holds.
constexpr double kHoldFahrenheit = 4.0;

Phase phaseOfTrend(double fahrenheitPerMinute) {
  if (fahrenheitPerMinute <= -kClimbFahrenheitPerMinute) return Phase::Climb;
  if (fahrenheitPerMinute >= kClimbFahrenheitPerMinute) return Phase::Descent;
  return Phase::Other;
}

}  // namespace

std::string_view phaseName(Phase phase) {
  switch (phase) {
    case Phase::Climb: return "climb";
    case Phase::Descent: return "descent";
    case Phase::Taxi: return "taxi";
    case Phase::Runup: return "runup";
    case Phase::Takeoff: return "takeoff";
    case Phase::Cruise: return "cruise";
    case Phase::Landing: return "landing";
    case Phase::Other: break;
  }
  return "other";
}

PhaseReader::PhaseReader(const FlightInput& flight) : flight_(flight) {
  const Channel* oat = channelOf(flight, Role::OutsideAir);
  hasOutsideAir_ = oat != nullptr && flight.samples() > 0;
  if (!hasOutsideAir_) return;
  const std::size_t n = flight.samples();
  for (std::vector<double>* sums : {&n_, &t_, &v_, &tt_, &tv_}) sums->assign(n + 1, 0.0);
  double count = 0, t = 0, v = 0, tt = 0, tv = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double y = oat->values[i];
    if (isAvailable(y)) {
      const double x = flight.seconds[i] - flight.seconds.front();
      count += 1, t += x, v += y, tt += x * x, tv += x * y;
    }
    n_[i + 1] = count, t_[i + 1] = t, v_[i + 1] = v, tt_[i + 1] = tt, tv_[i + 1] = tv;
  }
}

double PhaseReader::slope(std::size_t first, std::size_t last) const {
  const std::size_t a = first, b = last + 1;
  const double n = n_[b] - n_[a], t = t_[b] - t_[a], v = v_[b] - v_[a], tt = tt_[b] - tt_[a], tv = tv_[b] - tv_[a];
  const double d = n * tt - t * t;
  return n < 2 || d <= 0 ? 0.0 : (n * tv - t * v) / d;
}

std::pair<std::size_t, std::size_t> PhaseReader::windowOf(std::size_t i) const {
  const std::vector<double>& s = flight_.seconds;
  const double low = s[i] - kTrendHalfSeconds, high = s[i] + kTrendHalfSeconds;
  std::size_t from = 0, to = 0;
  if (hasLast_ && i >= lastSample_ && i - lastSample_ <= 4) {
    // Both ends only move on: walk them from the last window.
    from = lastFrom_, to = lastTo_;
    while (s[from] < low) ++from;
    while (to + 1 < s.size() && s[to + 1] <= high) ++to;
  } else {
    from = static_cast<std::size_t>(std::lower_bound(s.begin(), s.end(), low) - s.begin());
    to = static_cast<std::size_t>(std::upper_bound(s.begin(), s.end(), high) - s.begin()) - 1;
  }
  lastSample_ = i, lastFrom_ = from, lastTo_ = to, hasLast_ = true;
  return {from, to};
}

Phase PhaseReader::phaseAt(std::size_t i) const {
  if (!hasOutsideAir_) return Phase::Other;
  const auto [from, to] = windowOf(i);
  return phaseOfTrend(slope(from, to) * 60.0 / perFahrenheitDegree(flight_.outsideCelsius));
}

Phase PhaseReader::phaseOfSpan(std::size_t first, std::size_t last) const {
  if (hasOutsideAir_ && last > first) {
    const double change = slope(first, last) * (flight_.seconds[last] - flight_.seconds[first]) /
                          perFahrenheitDegree(flight_.outsideCelsius);
    if (change <= -kHoldFahrenheit) return Phase::Climb;
    if (change >= kHoldFahrenheit) return Phase::Descent;
  }
  std::size_t climbing = 0, descending = 0;
  for (std::size_t i = first; i <= last; ++i) {
    const Phase p = phaseAt(i);
    climbing += p == Phase::Climb;
    descending += p == Phase::Descent;
  }
  const std::size_t half = (last - first + 1) / 2;
  if (climbing > half) return Phase::Climb;
  if (descending > half) return Phase::Descent;
  return Phase::Other;
}

std::vector<PhaseSpan> flightPhases(const FlightInput& flight) {
  const PhaseReader reader(flight);
  std::vector<PhaseSpan> spans;
  for (std::size_t i = 0; i < flight.samples(); ++i) {
    const Phase p = reader.phaseAt(i);
    if (spans.empty() || spans.back().phase != p) spans.push_back({p, i, i});
    spans.back().last = i;
  }
  return spans;
}

namespace {

// The power told from the RPM, or without it from the fuel flow of every
// engine together, smoothed over half a minute.
struct Power {
  std::vector<double> level;     // RPM or fuel flow
  std::vector<double> manifold;  // inHg; empty without it
  std::vector<double> fuelFlow;  // every engine's; empty without it
  bool fromRpm = false;
  double top = 0, fuelFlowTop = 0;  // the flight's highest, near enough
  double running = 0;               // above it the engine turns
  double ground = 0;                // at or under it: taxi
};

constexpr double kSmoothSeconds = 15;
constexpr double kRunningRpm = 500, kRunningGph = 1.0;
constexpr double kNearTopRpm = 100;      // take-off power: within this of the highest RPM
constexpr double kNearTopShare = 0.85;   // and of the highest fuel flow
constexpr double kLeastTakeoffRpm = 2100;  // a run-up stays under it
constexpr double kTaxiRpm = 1400;        // taxi and idle stay under it
constexpr double kTaxiShare = 0.6;       // ... or under this share of the highest RPM
constexpr double kTaxiFuelShare = 0.25;  // of the highest fuel flow, without RPM
constexpr double kTakeoffSeconds = 20;   // take-off power held at least this long
constexpr double kTakeoffLongest = 60;   // then the climb begins
constexpr double kRunupSeconds = 15;
constexpr double kCruiseSeconds = 300;
constexpr double kCruiseRpm = 50, kCruiseInHg = 0.7;  // either side of the cruise's middle

std::vector<double> summedFuelFlow(const FlightInput& f, const SampleWindows& windows) {
  std::vector<double> sum;
  for (const Channel& c : f.channels) {
    if (c.role != Role::FuelFlow) continue;
    const std::vector<double> smooth = movingMedian(windows, c.values);
    if (sum.empty()) sum.assign(smooth.size(), 0.0);
    for (std::size_t i = 0; i < smooth.size(); ++i) sum[i] += isAvailable(smooth[i]) ? smooth[i] : 0.0;
  }
  return sum;
}

double topOf(const std::vector<double>& values, double running) {
  std::vector<double> kept;
  kept.reserve(values.size());
  for (double v : values) {
    if (isAvailable(v) && v > running) kept.push_back(v);
  }
  return kept.empty() ? 0.0 : percentile(std::move(kept), 0.98);
}

Power powerOf(const FlightInput& f) {
  Power p;
  const SampleWindows windows(f.seconds, kSmoothSeconds);
  p.fuelFlow = summedFuelFlow(f, windows);
  const double gallon = perGallon(f.fuelUnit);
  p.fuelFlowTop = topOf(p.fuelFlow, kRunningGph * gallon);
  if (const Channel* rpm = channelOf(f, Role::Rpm)) {
    p.fromRpm = true;
    p.level = movingMedian(windows, rpm->values);
    p.running = kRunningRpm;
    p.top = topOf(p.level, p.running);
    p.ground = std::min(kTaxiRpm, kTaxiShare * p.top);
    if (const Channel* map = channelOf(f, Role::ManifoldPressure)) {
      p.manifold = movingMedian(windows, map->values);
    }
  } else {
    p.level = p.fuelFlow;
    p.running = kRunningGph * gallon;
    p.top = p.fuelFlowTop;
    p.ground = kTaxiFuelShare * p.top;
  }
  return p;
}

bool isRunning(const Power& p, std::size_t i) { return isAvailable(p.level[i]) && p.level[i] > p.running; }

bool atTakeoffPower(const Power& p, std::size_t i) {
  if (!isRunning(p, i)) return false;
  const bool fuelNearTop = p.fuelFlow.empty() || p.fuelFlowTop <= 0 || p.fuelFlow[i] >= kNearTopShare * p.fuelFlowTop;
  if (!p.fromRpm) return fuelNearTop;
  return p.level[i] >= std::max(p.top - kNearTopRpm, kLeastTakeoffRpm) && fuelNearTop;
}

// The first sample of the first stretch at take-off power long enough after
// the engine ran at taxi power, and the stretch's last; none when the flight
// never takes off.
std::optional<PhaseSpan> takeoffOf(const FlightInput& f, const Power& p, std::size_t from, std::size_t to) {
  // A take-off follows some taxiing: a recording that starts in the air has none.
  bool taxied = false;
  for (std::size_t i = from; i <= to; ++i) {
    taxied = taxied || (isRunning(p, i) && p.level[i] <= p.ground);
    if (!taxied || !atTakeoffPower(p, i)) continue;
    std::size_t j = i;
    while (j < to && atTakeoffPower(p, j + 1)) ++j;
    if (f.seconds[j] - f.seconds[i] >= kTakeoffSeconds) return PhaseSpan{Phase::Takeoff, i, j};
    i = j;
  }
  return std::nullopt;
}

// Where the steady stretches of at least five minutes lie: the RPM and the
// manifold pressure (or, without them, nothing but the outside air) within
// the cruise's tolerances, the outside air neither cooling nor warming.
class SteadyWindow {
 public:
  void clear() { high_.clear(), low_.clear(); }
  void push(std::size_t i, double v) {
    while (!high_.empty() && high_.back().second <= v) high_.pop_back();
    while (!low_.empty() && low_.back().second >= v) low_.pop_back();
    high_.emplace_back(i, v), low_.emplace_back(i, v);
  }
  void dropBefore(std::size_t i) {
    while (!high_.empty() && high_.front().first < i) high_.pop_front();
    while (!low_.empty() && low_.front().first < i) low_.pop_front();
  }
  double range() const { return high_.empty() ? 0.0 : high_.front().second - low_.front().second; }

 private:
  std::deque<std::pair<std::size_t, double>> high_, low_;
};

std::vector<PhaseSpan> cruisesOf(const FlightInput& f, const Power& p, const PhaseReader& air, std::size_t from,
                                 std::size_t to) {
  std::vector<PhaseSpan> cruises;
  SteadyWindow rpm, map;
  std::size_t start = from;
  for (std::size_t j = from; j <= to; ++j) {
    const bool levelAir = air.phaseAt(j) == Phase::Other;
    const bool readable = isAvailable(p.level[j]) && (p.manifold.empty() || isAvailable(p.manifold[j]));
    if (!levelAir || !readable) {
      rpm.clear(), map.clear();
      start = j + 1;
      continue;
    }
    if (p.fromRpm) rpm.push(j, p.level[j]);
    if (!p.manifold.empty()) map.push(j, p.manifold[j]);
    while (rpm.range() > 2 * kCruiseRpm || map.range() > 2 * kCruiseInHg) {
      ++start;
      rpm.dropBefore(start), map.dropBefore(start);
    }
    if (f.seconds[j] - f.seconds[start] < kCruiseSeconds) continue;
    if (!cruises.empty() && start <= cruises.back().last + 1) {
      cruises.back().last = j;
    } else {
      cruises.push_back({Phase::Cruise, start, j});
    }
  }
  return cruises;
}

void append(std::vector<PhaseSpan>& spans, Phase phase, std::size_t first, std::size_t last) {
  if (first > last) return;
  if (!spans.empty() && spans.back().phase == phase && spans.back().last + 1 == first) {
    spans.back().last = last;
  } else {
    spans.push_back({phase, first, last});
  }
}

// The ground before take-off: taxi, with the run-up (the last stretch
// between taxi and take-off power, held a while) inside it.
void groundBefore(const FlightInput& f, const Power& p, std::size_t from, std::size_t to, bool tookOff,
                  std::vector<PhaseSpan>& spans) {
  std::optional<PhaseSpan> runup;
  if (p.fromRpm) {
    const double below = tookOff ? p.top - 2 * kNearTopRpm : p.top + 1;
    const auto isRunup = [&](std::size_t i) {
      return isAvailable(p.level[i]) && p.level[i] > p.ground && p.level[i] < below;
    };
    for (std::size_t i = from; i <= to; ++i) {
      if (!isRunup(i)) continue;
      std::size_t j = i;
      while (j < to && isRunup(j + 1)) ++j;
      if (f.seconds[j] - f.seconds[i] >= kRunupSeconds) runup = PhaseSpan{Phase::Runup, i, j};
      i = j;
    }
  }
  if (!runup) return append(spans, Phase::Taxi, from, to);
  if (runup->first > from) append(spans, Phase::Taxi, from, runup->first - 1);
  append(spans, Phase::Runup, runup->first, runup->last);
  append(spans, Phase::Taxi, runup->last + 1, to);
}

// Before a cruise (after the climb or between two): a climb or a descent
// when the outside air says so, else the cruise settling. After the last
// cruise, and in a flight without one, the way down to the landing.
Phase phaseOfGap(const PhaseReader& air, std::size_t first, std::size_t last, bool cruiseAfter) {
  const Phase byAir = air.phaseOfSpan(first, last);
  if (byAir == Phase::Climb || byAir == Phase::Descent) return byAir;
  return cruiseAfter ? Phase::Cruise : Phase::Descent;
}

void airborne(const FlightInput& f, const Power& p, const PhaseReader& air, std::size_t from, std::size_t to,
              std::vector<PhaseSpan>& spans) {
  if (from > to) return;
  // The climb lasts until the power is reduced and the outside air stops cooling.
  std::size_t climbEnd = from;
  while (climbEnd <= to && (atTakeoffPower(p, climbEnd) || air.phaseAt(climbEnd) == Phase::Climb)) ++climbEnd;
  append(spans, Phase::Climb, from, climbEnd - 1);
  if (climbEnd > to) return;
  const std::vector<PhaseSpan> cruises = cruisesOf(f, p, air, climbEnd, to);
  std::size_t next = climbEnd;
  for (std::size_t k = 0; k <= cruises.size(); ++k) {
    const std::size_t gapEnd = k < cruises.size() ? cruises[k].first : to + 1;
    if (gapEnd > next) append(spans, phaseOfGap(air, next, gapEnd - 1, k < cruises.size()), next, gapEnd - 1);
    if (k == cruises.size()) break;
    append(spans, Phase::Cruise, cruises[k].first, cruises[k].last);
    next = cruises[k].last + 1;
  }
}

}  // namespace

FlightPhases phasesOfFlight(const FlightInput& flight) {
  FlightPhases out;
  const Power p = powerOf(flight);
  out.estimated = !p.fromRpm;
  const std::size_t n = flight.samples();
  if (p.level.size() != n || p.top <= 0) return out;
  std::size_t first = 0, last = n - 1;
  while (first < n && !isRunning(p, first)) ++first;
  while (last > first && !isRunning(p, last)) --last;
  if (first >= n) return out;
  const std::optional<PhaseSpan> takeoff = takeoffOf(flight, p, first, last);
  if (!takeoff) {
    groundBefore(flight, p, first, last, false, out.spans);
    return out;
  }
  const std::size_t takeoffEnd = std::min(
      takeoff->last, static_cast<std::size_t>(std::upper_bound(flight.seconds.begin(), flight.seconds.end(),
                                                               flight.seconds[takeoff->first] + kTakeoffLongest) -
                                              flight.seconds.begin()) - 1);
  // The landing: from where the power is back at taxi for the rest of the run.
  std::size_t landing = last + 1;
  while (landing > takeoffEnd + 1 && isAvailable(p.level[landing - 1]) && p.level[landing - 1] <= p.ground) --landing;
  if (takeoff->first > first) groundBefore(flight, p, first, takeoff->first - 1, true, out.spans);
  append(out.spans, Phase::Takeoff, takeoff->first, takeoffEnd);
  const PhaseReader air(flight);
  if (landing > takeoffEnd + 1) airborne(flight, p, air, takeoffEnd + 1, landing - 1, out.spans);
  append(out.spans, Phase::Landing, landing, last);
  return out;
}

}  // namespace torvix::analysis
