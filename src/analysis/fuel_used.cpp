#include "analysis/fuel_used.h"

#include <cmath>

namespace torvix::analysis {

namespace {

// Each sample's flow over the time to the next one (the last sample over
// the time since the one before), in units an hour.
std::optional<double> integratedOf(const std::vector<double>& seconds, const Channel& flow) {
  const std::size_t n = seconds.size();
  if (n < 2) return std::nullopt;
  double sum = 0;
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!isAvailable(flow.values[i])) continue;
    const double span = i + 1 < n ? seconds[i + 1] - seconds[i] : seconds[i] - seconds[i - 1];
    sum += flow.values[i] * span / 3600.0;
    any = true;
  }
  return any ? std::optional<double>(sum) : std::nullopt;
}

// What a fuel-used channel counted: its last reading less its first.
std::optional<double> countedOn(const Channel& used) {
  std::optional<double> first, last;
  for (double v : used.values) {
    if (!isAvailable(v)) continue;
    if (!first) first = v;
    last = v;
  }
  if (!first) return std::nullopt;
  return *last - *first;
}

void add(std::optional<double>& total, std::optional<double> part) {
  if (part) total = total.value_or(0.0) + *part;
}

}  // namespace

bool FuelUsed::differs() const {
  if (!integrated || !instrument) return false;
  return std::fabs(*integrated - *instrument) > kFuelUsedTolerance * std::fabs(*instrument);
}

FuelUsed fuelUsedOf(const FlightInput& flight) {
  FuelUsed out;
  for (const Channel& c : flight.channels) {
    if (c.role == Role::FuelFlow) add(out.integrated, integratedOf(flight.seconds, c));
    if (c.role == Role::FuelUsed) add(out.instrument, countedOn(c));
  }
  return out;
}

}  // namespace torvix::analysis
