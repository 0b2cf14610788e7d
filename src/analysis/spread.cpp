#include "analysis/spread.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "analysis/series_math.h"

namespace torvix::analysis {

namespace {

constexpr std::size_t kResamples = 1000;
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

// Largest minus smallest reads wider than the truth when the peaks' errors
// are large beside their differences, and the peaks as read lie further
// apart than the true ones, so resampling around them shows less of that
// bias than there is. The peaks are drawn instead around a configuration
// of them moved towards their mean until its resamples read, on average,
// the spread observed: its spread estimates the truth, and its resamples'
// scatter the observed spread's.
namespace {

constexpr double kShareTolerance = 1e-4;  // of the observed spread
constexpr int kMostSteps = 30;

class Resampler {
 public:
  Resampler(const std::vector<PeakEstimate>& peaks, std::uint64_t seed) : peaks_(peaks.size()) {
    for (const PeakEstimate& p : peaks) mean_ += p.fuelFlow / static_cast<double>(peaks.size());
    for (const PeakEstimate& p : peaks) fromMean_.push_back(p.fuelFlow - mean_);
    // Each draw scaled by its peak's error once: every share reuses it.
    NormalDraws draws(seed);
    errors_.resize(kResamples * peaks_);
    for (std::size_t k = 0; k < errors_.size(); ++k) errors_[k] = peaks[k % peaks_].standardError * draws.next();
  }

  // The spreads of the resamples around the peaks moved by `share` of
  // their distance from the mean (1: as read, 0: all at the mean).
  std::vector<double> spreads(double share) const {
    std::vector<double> out(kResamples);
    for (std::size_t r = 0; r < out.size(); ++r) out[r] = spreadOfResample(r, share);
    return out;
  }
  double meanSpread(double share) const {
    double sum = 0;
    for (std::size_t r = 0; r < kResamples; ++r) sum += spreadOfResample(r, share);
    return sum / kResamples;
  }

 private:
  double spreadOfResample(std::size_t r, double share) const {
    const double* error = &errors_[r * peaks_];
    double lowest = INFINITY, highest = -INFINITY;
    for (std::size_t i = 0; i < peaks_; ++i) {
      const double value = mean_ + share * fromMean_[i] + error[i];
      lowest = std::min(lowest, value), highest = std::max(highest, value);
    }
    return highest - lowest;
  }

  std::size_t peaks_;
  double mean_ = 0;
  std::vector<double> fromMean_;  // each peak's distance from the mean
  std::vector<double> errors_;    // kResamples rows of one scaled draw per peak
};

// The share at which the resamples' mean spread is the observed one. The
// same draws serve every share, so the mean spread rises smoothly (and
// convexly) with it, and a false position that halves a stale end
// (Illinois) finds it in a few resamplings where halving the interval
// takes a dozen.
double shareReading(const Resampler& r, double observed) {
  double a = 0, fa = r.meanSpread(0) - observed;
  if (fa >= 0) return 0;
  double b = 1, fb = r.meanSpread(1) - observed;
  if (fb <= 0) return 1;
  const double tolerance = kShareTolerance * std::max(observed, 1e-9);
  for (int k = 0; k < kMostSteps; ++k) {
    const double c = (a * fb - b * fa) / (fb - fa), fc = r.meanSpread(c) - observed;
    if (std::fabs(fc) <= tolerance) return c;
    if ((fc > 0) == (fb > 0)) {
      fa /= 2;
    } else {
      a = b, fa = fb;
    }
    b = c, fb = fc;
  }
  return b;
}

}  // namespace

Spread spreadOf(const std::vector<PeakEstimate>& peaks, FuelUnit unit, std::uint64_t seed) {
  std::vector<double> values;
  for (const PeakEstimate& p : peaks) values.push_back(p.fuelFlow);
  Spread s;
  s.value = spreadOfValues(values);
  const Resampler resampler(peaks, seed);
  const double share = shareReading(resampler, s.value), truth = share * s.value;
  const std::vector<double> resampled = resampler.spreads(share);
  // The resamples about the configuration, moved from their mean (the
  // observed spread) to its spread.
  s.low = std::max(0.0, percentile(resampled, 0.05) - (s.value - truth));
  s.high = std::max(s.low, percentile(resampled, 0.95) - (s.value - truth));
  s.verdict = verdictOf(s.low, s.high, unit);
  return s;
}

}  // namespace torvix::analysis
