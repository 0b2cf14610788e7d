#include "analysis/phases.h"

#include <algorithm>
#include <cmath>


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

}  // namespace

std::string_view phaseName(Phase phase) {
  switch (phase) {
    case Phase::Climb: return "climb";
    case Phase::Descent: return "descent";
    case Phase::Other: break;
  }
  return "other";
}

PhaseReader::PhaseReader(const FlightInput& flight) : flight_(flight) {
  const Channel* oat = outsideAir(flight);
  hasOutsideAir_ = oat != nullptr && flight.samples() > 0;
  if (!hasOutsideAir_) return;
  const std::size_t n = flight.samples();
  for (std::vector<double>* sums : {&n_, &t_, &v_, &tt_, &tv_}) sums->reserve(n + 1), sums->push_back(0);
  for (std::size_t i = 0; i < n; ++i) {
    const double y = oat->values[i];
    const bool ok = isAvailable(y);
    const double x = flight.seconds[i] - flight.seconds.front();
    n_.push_back(n_.back() + (ok ? 1 : 0));
    t_.push_back(t_.back() + (ok ? x : 0));
    v_.push_back(v_.back() + (ok ? y : 0));
    tt_.push_back(tt_.back() + (ok ? x * x : 0));
    tv_.push_back(tv_.back() + (ok ? x * y : 0));
  }
}

double PhaseReader::slope(std::size_t first, std::size_t last) const {
  const std::size_t a = first, b = last + 1;
  const double n = n_[b] - n_[a], t = t_[b] - t_[a], v = v_[b] - v_[a], tt = tt_[b] - tt_[a], tv = tv_[b] - tv_[a];
  const double d = n * tt - t * t;
  return n < 2 || d <= 0 ? 0.0 : (n * tv - t * v) / d;
}

Phase PhaseReader::phaseAt(std::size_t i) const {
  if (!hasOutsideAir_) return Phase::Other;
  const std::vector<double>& s = flight_.seconds;
  const auto from = static_cast<std::size_t>(std::lower_bound(s.begin(), s.end(), s[i] - kTrendHalfSeconds) - s.begin());
  const auto to = static_cast<std::size_t>(std::upper_bound(s.begin(), s.end(), s[i] + kTrendHalfSeconds) - s.begin()) - 1;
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

}  // namespace torvix::analysis
