#pragma once
// A cylinder's peak from its exhaust temperature against the fuel flow: a
// robust quadratic fit of the samples near the top of a leg.
#include <cstddef>
#include <vector>

namespace torvix::analysis {

struct PeakFit {
  // The temperature rises to a top inside the leg and falls after it (in
  // the leg or just after it): the leg shows this cylinder's peak.
  bool peaked = false;
  // Besides, the fit is a cap whose vertex has samples enough either side:
  // the leg tells where the peak lies.
  bool bracketed = false;
  double fuelFlow = 0;     // the vertex: the peak's fuel flow
  double temperature = 0;  // the fitted curve's top
  double standardError = 0;  // of fuelFlow, allowing for correlated noise
  std::size_t samples = 0;   // near the top: the ones fitted
  // The fitted curve, temperature = a (x - centre)^2 + b (x - centre) + c,
  // over the fuel flows from `from` to `to`.
  double a = 0, b = 0, c = 0, centre = 0, from = 0, to = 0;
};

struct PeakFitLimits {
  double nearTop = 40;  // how far below the top a fitted sample may read
  double fall = 15;     // how far the leg must read below the top on both sides
  double leastError = 0;  // the quadratic's own error as a model: the smallest standard error
};

// The peak of `temperature` against `fuelFlow` over the leg's samples (in
// time order; NaN where not available). `seconds` orders the residuals for
// their correlation. `after` holds the temperatures of the samples just
// after the leg: a probe's lag shows its fall there once the fuel flow has
// stopped, so the fall after the peak may be seen in them (they are not
// fitted: their fuel flow no longer leads the temperature).
PeakFit fitPeak(const std::vector<double>& seconds, const std::vector<double>& fuelFlow,
                const std::vector<double>& temperature, const std::vector<double>& after,
                const PeakFitLimits& limits);

}  // namespace torvix::analysis
