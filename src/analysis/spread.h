#pragma once
// The spread of the cylinders' peak fuel flows: largest minus smallest, its
// 90 % interval from a seeded bootstrap over the peaks' errors (drawn about
// the peaks moved together until their resamples read the observed spread,
// so that the spread's upward bias is taken out in full), and its
// verdict against the boundaries of 0.5 and 1.0 gallons an hour.
#include <cstdint>
#include <string_view>
#include <vector>

#include "analysis/flight_input.h"

namespace torvix::analysis {

enum class Verdict { Balanced, Acceptable, TooWide, Borderline };

std::string_view verdictName(Verdict verdict);  // "balanced", "acceptable", "too wide", "borderline"

struct Spread {
  double value = 0, low = 0, high = 0;  // in the flight's fuel unit
  Verdict verdict = Verdict::Borderline;
};

struct PeakEstimate {
  double fuelFlow = 0, standardError = 0;
};

// Needs at least two peaks. The same peaks and seed give the same bytes on
// every system: the draws use only integer arithmetic and sums.
Spread spreadOf(const std::vector<PeakEstimate>& peaks, FuelUnit unit, std::uint64_t seed);

Verdict verdictOf(double low, double high, FuelUnit unit);

// A draw of mean 0 and standard deviation 1, near enough normal (the sum of
// four uniform draws, centred and scaled), from a 64-bit generator: the
// same on every standard library.
class NormalDraws {
 public:
  explicit NormalDraws(std::uint64_t seed);
  double next();

 private:
  std::uint64_t state_[4];
  std::uint64_t nextBits();
};

}  // namespace torvix::analysis
