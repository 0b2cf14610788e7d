#include "analysis/spread.h"

#include <algorithm>
#include <random>

#include "analysis/series_math.h"

namespace torvix::analysis {

namespace {

constexpr int kResamples = 1000;
constexpr double kBalancedGph = 0.5, kAcceptableGph = 1.0;

double spreadOfValues(const std::vector<double>& values) {
  const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
  return *highest - *lowest;
}

}  // namespace

NormalDraws::NormalDraws(std::uint64_t seed) {
  // std::mt19937_64's sequence is fixed by the standard (its distributions
  // are not): it seeds the state, the draws below are our own.
  std::mt19937_64 seeder(seed);
  for (std::uint64_t& s : state_) s = seeder();
}

std::uint64_t NormalDraws::nextBits() {
  // xoshiro256+
  const std::uint64_t result = state_[0] + state_[3];
  const std::uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = state_[3] << 45 | state_[3] >> 19;
  return result;
}

double NormalDraws::next() {
  // Four uniform draws, their sum's variance of 1/3 scaled to 1: close
  // enough to normal for the 5th and 95th percentiles, and cheap.
  double sum = 0;
  for (int i = 0; i < 4; ++i) sum += static_cast<double>(nextBits() >> 11) / 9007199254740992.0;
  return (sum - 2.0) * 1.7320508075688772;
}

std::string_view verdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::Balanced: return "balanced";
    case Verdict::Acceptable: return "acceptable";
    case Verdict::TooWide: return "too wide";
    case Verdict::Borderline: break;
  }
  return "borderline";
}

Verdict verdictOf(double low, double high, FuelUnit unit) {
  const double balanced = kBalancedGph * perGallon(unit), acceptable = kAcceptableGph * perGallon(unit);
  if (high <= balanced) return Verdict::Balanced;
  if (low >= balanced && high <= acceptable) return Verdict::Acceptable;
  if (low > acceptable) return Verdict::TooWide;
  return Verdict::Borderline;
}

Spread spreadOf(const std::vector<PeakEstimate>& peaks, FuelUnit unit, std::uint64_t seed) {
  std::vector<double> values;
  for (const PeakEstimate& p : peaks) values.push_back(p.fuelFlow);
  Spread s;
  s.value = spreadOfValues(values);
  NormalDraws draws(seed);
  std::vector<double> resampled(kResamples);
  for (double& r : resampled) {
    for (std::size_t i = 0; i < peaks.size(); ++i) values[i] = peaks[i].fuelFlow + peaks[i].standardError * draws.next();
    r = spreadOfValues(values);
  }
  // Largest minus smallest reads wider than the truth when the peaks'
  // errors are large beside their differences; the resamples read wider
  // again by about as much, so the interval is moved back by that bias.
  double mean = 0;
  for (double r : resampled) mean += r;
  const double bias = mean / kResamples - s.value;
  s.low = std::max(0.0, percentile(resampled, 0.05) - bias);
  s.high = std::max(s.low, percentile(resampled, 0.95) - bias);
  s.verdict = verdictOf(s.low, s.high, unit);
  return s;
}

}  // namespace torvix::analysis
