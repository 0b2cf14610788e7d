#include "analysis/phases.h"

#include <algorithm>
#include <cmath>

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

const Channel* outsideAir(const FlightInput& flight) {
  for (const Channel& c : flight.channels) {
    if (c.role == Role::OutsideAir) return &c;
  }
  return nullptr;
}

Phase phaseOfTrend(double fahrenheitPerMinute) {
  if (fahrenheitPerMinute <= -kClimbFahrenheitPerMinute) return Phase::Climb;
  if (fahrenheitPerMinute >= kClimbFahrenheitPerMinute) return Phase::Descent;
  return Phase::Other;
}

// Running sums give each sample's trend over its window at once.
struct RunningSums {
  std::vector<double> n, t, v, tt, tv;
  explicit RunningSums(const std::vector<double>& seconds, const std::vector<double>& values)
      : n(1, 0), t(1, 0), v(1, 0), tt(1, 0), tv(1, 0) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      const bool ok = isAvailable(values[i]);
      const double x = seconds[i] - seconds.front(), y = ok ? values[i] : 0;
      n.push_back(n.back() + (ok ? 1 : 0));
      t.push_back(t.back() + (ok ? x : 0));
      v.push_back(v.back() + y);
      tt.push_back(tt.back() + (ok ? x * x : 0));
      tv.push_back(tv.back() + (ok ? x * y : 0));
    }
  }
  // The least-squares slope over [first, last].
  double slope(std::size_t first, std::size_t last) const {
    const std::size_t a = first, b = last + 1;
    const double cn = n[b] - n[a], ct = t[b] - t[a], cv = v[b] - v[a], ctt = tt[b] - tt[a], ctv = tv[b] - tv[a];
    const double d = cn * ctt - ct * ct;
    return cn < 2 || d <= 0 ? 0.0 : (cn * ctv - ct * cv) / d;
  }
};

std::vector<Phase> phaseOfEachSample(const FlightInput& flight) {
  const std::size_t n = flight.samples();
  std::vector<Phase> phases(n, Phase::Other);
  const Channel* oat = outsideAir(flight);
  if (oat == nullptr || n == 0) return phases;
  const double perDegree = perFahrenheitDegree(flight.outsideCelsius);
  const RunningSums sums(flight.seconds, oat->values);
  std::size_t from = 0, to = 0;
  for (std::size_t i = 0; i < n; ++i) {
    while (flight.seconds[from] < flight.seconds[i] - kTrendHalfSeconds) ++from;
    while (to + 1 < n && flight.seconds[to + 1] <= flight.seconds[i] + kTrendHalfSeconds) ++to;
    phases[i] = phaseOfTrend(sums.slope(from, to) * 60.0 / perDegree);
  }
  return phases;
}

}  // namespace

std::string_view phaseName(Phase phase) {
  switch (phase) {
    case Phase::Climb: return "climb";
    case Phase::Descent: return "descent";
    case Phase::Other: break;
  }
  return "other";
}

std::vector<PhaseSpan> flightPhases(const FlightInput& flight) {
  const std::vector<Phase> each = phaseOfEachSample(flight);
  std::vector<PhaseSpan> spans;
  for (std::size_t i = 0; i < each.size(); ++i) {
    if (spans.empty() || spans.back().phase != each[i]) spans.push_back({each[i], i, i});
    spans.back().last = i;
  }
  return spans;
}

Phase phaseOfSpan(const FlightInput& flight, const std::vector<PhaseSpan>& phases, std::size_t first,
                  std::size_t last) {
  if (const Channel* oat = outsideAir(flight); oat != nullptr && last > first) {
    const double change = slopeOf(flight.seconds, oat->values, first, last) *
                          (flight.seconds[last] - flight.seconds[first]) /
                          perFahrenheitDegree(flight.outsideCelsius);
    if (change <= -kHoldFahrenheit) return Phase::Climb;
    if (change >= kHoldFahrenheit) return Phase::Descent;
  }
  std::size_t climbing = 0, descending = 0;
  for (const PhaseSpan& span : phases) {
    const std::size_t from = std::max(span.first, first), to = std::min(span.last, last);
    if (from > to) continue;
    if (span.phase == Phase::Climb) climbing += to - from + 1;
    if (span.phase == Phase::Descent) descending += to - from + 1;
  }
  const std::size_t half = (last - first + 1) / 2;
  if (climbing > half) return Phase::Climb;
  if (descending > half) return Phase::Descent;
  return Phase::Other;
}

}  // namespace torvix::analysis
