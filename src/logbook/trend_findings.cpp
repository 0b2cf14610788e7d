/*
 * Compares a figure's median over an aircraft's latest flights with its median over the flights
 * before them, and words a change that is large enough as a finding. findTrends gathers the figure
 * names, builds a series per name with seriesOf and hands it to recentChange; against and recentOf
 * then describe the same split of that series. The flights must come in date order, since position
 * alone decides which ones are recent. Findings point into the caller's vector, so that vector
 * must outlive them unchanged.
 */
#include "logbook/trend_findings.h"

#include <cmath>
#include <map>
#include <optional>

#include "logbook/flight_figures.h"

namespace torvix::logbook {

namespace {

struct Threshold {
  const char* prefix;  // of the figure's name
  const char* kind;
  double fahrenheit, celsius;  // the least change that counts
  bool eitherWay;              // false: a rise only
};
constexpr Threshold kCylinderThresholds[] = {
    {"cht_deviation:", "cht_rise", 20, 11, false},
    {"egt_deviation:", "egt_change", 50, 28, true},
};
constexpr double kOilPressureDropPsi = 10;
constexpr const char* kOilPressure = "lowest_running_oil_pressure";

std::optional<double> figureOf(const TrendFlight& flight, const std::string& name) {
  for (const NamedFigure& figure : flight.figures) {
    if (figure.name == name) return figure.value;
  }
  return std::nullopt;
}

// The flights that carry the figure, and its values, in date order.
struct FigureSeries {
  std::vector<const TrendFlight*> flights;
  std::vector<double> values;
};

// Flights and values are pushed together, so an index means the same flight in both; recentOf
// relies on this. A flight without the figure is skipped, so the last five entries may reach
// further back than the last five flights.
FigureSeries seriesOf(const std::vector<TrendFlight>& flights, const std::string& name) {
  FigureSeries series;
  for (const TrendFlight& flight : flights) {
    if (std::optional<double> value = figureOf(flight, name)) {
      series.flights.push_back(&flight);
      series.values.push_back(*value);
    }
  }
  return series;
}

// Recent median minus earlier median; nothing with too few flights.
std::optional<double> recentChange(const FigureSeries& series) {
  if (series.values.size() < kFlightsForFindings) return std::nullopt;
  // The size check above keeps this iterator inside the vector: 12 values split into 7 earlier and
  // 5 recent ones.
  const auto split = series.values.end() - static_cast<long>(kRecentFlights);
  return median({split, series.values.end()}) - median({series.values.begin(), split});
}

std::string against(std::size_t earlier) {
  return "(last " + std::to_string(kRecentFlights) + " flights against the " + std::to_string(earlier) +
         " before them)";
}

// Call this only once recentChange has given a value: with fewer than kRecentFlights entries the
// start would lie before the vector.
std::vector<const TrendFlight*> recentOf(const FigureSeries& series) {
  return {series.flights.end() - static_cast<long>(kRecentFlights), series.flights.end()};
}

}  // namespace

std::vector<Finding> findTrends(const std::vector<TrendFlight>& flights) {
  std::vector<Finding> findings;
  if (flights.empty()) return findings;
  // The last flight alone decides the unit, and with it which threshold applies; without a
  // "celsius" figure the unit is Fahrenheit.
  const bool celsius = figureOf(flights.back(), "celsius").value_or(0) != 0;
  // The literals are split because C and F are hex digits and would otherwise be read as part of
  // the escape before them.
  const std::string unit = celsius ? " \xC2\xB0" "C " : " \xC2\xB0" "F ";
  std::map<std::string, bool> names;
  for (const TrendFlight& flight : flights) {
    for (const NamedFigure& figure : flight.figures) names[figure.name] = true;
  }
  for (const Threshold& threshold : kCylinderThresholds) {
    const std::string prefix = threshold.prefix;
    for (const auto& [name, present] : names) {
      if (name.rfind(prefix, 0) != 0) continue;
      const FigureSeries series = seriesOf(flights, name);
      const std::optional<double> change = recentChange(series);
      const double least = celsius ? threshold.celsius : threshold.fahrenheit;
      // The unrounded change is tested: a CHT rise of 19.6 °F is no finding, although it would
      // print as 20.
      if (!change || !(threshold.eitherWay ? std::fabs(*change) >= least : *change >= least)) continue;
      const std::string channel = name.substr(prefix.size());
      const long rounded = std::lround(std::fabs(*change));
      findings.push_back({channel, threshold.kind,
                          channel + " runs " + std::to_string(rounded) + unit + (*change > 0 ? "hotter" : "cooler") +
                              " against the other cylinders than before " +
                              against(series.values.size() - kRecentFlights),
                          *change, recentOf(series)});
    }
  }
  const FigureSeries oil = seriesOf(flights, kOilPressure);
  // A drop is negative: medians of 62 before and 50 now give -12, worded as 12 psi lower while the
  // finding keeps -12.
  if (const std::optional<double> change = recentChange(oil); change && *change <= -kOilPressureDropPsi) {
    findings.push_back({"OILP", "oil_pressure_drop",
                        "The lowest oil pressure with the engine running is " + std::to_string(std::lround(-*change)) +
                            " psi lower than before " + against(oil.values.size() - kRecentFlights),
                        *change, recentOf(oil)});
  }
  return findings;
}

std::string howFindingsAreMade() {
  return "Each flight's deviation of a cylinder is the median, over the flight's middle rows (from 20 % to 80 % of "
         "its rows) in which every cylinder of the engine reads, of the cylinder's value minus the mean of its "
         "engine's cylinders. With at least 10 flights stored, the median of the last 5 flights is set against the "
         "median of all earlier ones: a CHT rise of 20 \xC2\xB0" "F (11 \xC2\xB0" "C) or more, an EGT change of 50 "
         "\xC2\xB0" "F (28 \xC2\xB0" "C) or more either way, and a lowest running oil pressure 10 psi or more below "
         "the earlier flights' are findings.";
}

}  // namespace torvix::logbook
