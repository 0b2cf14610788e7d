/*
 * Compares an aircraft's last flights with its earlier ones and words what has changed. For the
 * trends, the flights that carry a figure are gathered into a series, the series is split into the
 * last 5 and the rest, and the two medians are set against a threshold. The CHT limit is checked
 * flight by flight instead and needs no minimum number of flights. The flights must come in date
 * order, and the findings point into the caller's vector, which therefore has to outlive them
 * unchanged.
 */
#include "logbook/trend_findings.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <map>
#include <optional>

#include "logbook/figure_names.h"
#include "logbook/flight_figures.h"
#include "report/sweep_section.h"

namespace torvix::logbook {

namespace {

// One row for each kind of cylinder trend; cylinderFindings runs the same comparison for every
// row.
struct Threshold {
  std::string_view prefix;  // of the figure's name
  const char* kind;
  const char* channelWords;    // "CHT"
  double fahrenheit, celsius;  // the least change that counts
  bool eitherWay;              // false: a rise only
};
constexpr Threshold kCylinderThresholds[] = {
    {figure::kChtDeviation, "cht_rise", "CHT", 20, 11, false},
    {figure::kEgtDeviation, "egt_change", "EGT", 50, 28, true},
};
// Kept positive, though the change it is compared with is negative.
constexpr double kOilPressureDropPsi = 10;
// The mixture sweeps' spread this much wider than before (an injector
// clogging), in gallons an hour.
constexpr double kSpreadWideningGph = 0.3;

// Nothing, rather than 0, when the flight lacks the figure, so that a missing reading does not
// pull a median down.
std::optional<double> figureOf(const TrendFlight& flight, std::string_view name) {
  for (const NamedFigure& figure : flight.figures) {
    if (figure.name == name) return figure.value;
  }
  return std::nullopt;
}

// The flights that carry the figure, and its values, in date order.
struct FigureSeries {
  // The two vectors run in parallel: values[i] is the figure of *flights[i].
  std::vector<const TrendFlight*> flights;
  std::vector<double> values;
};

// Flights without the figure are passed over, so the last 5 of a series may reach further back
// than the last 5 flights stored.
FigureSeries seriesOf(const std::vector<TrendFlight>& flights, std::string_view name) {
  FigureSeries series;
  for (const TrendFlight& flight : flights) {
    if (std::optional<double> value = figureOf(flight, name)) {
      series.flights.push_back(&flight);
      series.values.push_back(*value);
    }
  }
  return series;
}

// The recent median and the earlier one; nothing with too few flights.
struct Medians {
  double recent = 0, earlier = 0;
  double change() const { return recent - earlier; }
};
// The minimum of 10 leaves at least 5 values on each side. Of 12 values the first 7 are the
// earlier ones and the last 5 the recent ones.
std::optional<Medians> mediansOf(const FigureSeries& series) {
  if (series.values.size() < kFlightsForFindings) return std::nullopt;
  const auto split = series.values.end() - static_cast<long>(kRecentFlights);
  return Medians{median({split, series.values.end()}), median({series.values.begin(), split})};
}

// With 12 flights in the series `earlier` is 12 - 5 = 7, and the words end "and of the 7 before
// them)".
std::string against(std::size_t earlier) {
  return "(medians of the last " + std::to_string(kRecentFlights) + " flights and of the " + std::to_string(earlier) +
         " before them)";
}

// Needs at least kRecentFlights flights in the series; the callers ask only after mediansOf has
// given a result.
std::vector<const TrendFlight*> recentOf(const FigureSeries& series) {
  return {series.flights.end() - static_cast<long>(kRecentFlights), series.flights.end()};
}

// "26 °F above", "3 °F below", "0 °F off".
std::string offsetText(double value, const std::string& unit) {
  // The sign is judged after rounding, so -2.6 reads "3 below" while -0.4 reads "0 off" and not "0
  // below".
  const long rounded = std::lround(std::fabs(value));
  return std::to_string(rounded) + unit + (rounded == 0 ? " off" : value > 0 ? " above" : " below");
}

// The names of the figures that start with `prefix`, in order.
std::vector<std::string> namesWith(const std::vector<TrendFlight>& flights, std::string_view prefix) {
  // The map serves as a sorted set. The order is that of the characters, so a name ending in C10
  // comes before one ending in C2.
  std::map<std::string, bool> names;
  for (const TrendFlight& flight : flights) {
    for (const NamedFigure& figure : flight.figures) {
      if (figure.name.starts_with(prefix)) names[figure.name] = true;
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, present] : names) out.push_back(name);
  return out;
}

void cylinderFindings(const std::vector<TrendFlight>& flights, bool celsius, const std::string& unit,
                      std::vector<Finding>& findings) {
  for (const Threshold& threshold : kCylinderThresholds) {
    for (const std::string& name : namesWith(flights, threshold.prefix)) {
      const FigureSeries series = seriesOf(flights, name);
      const std::optional<Medians> medians = mediansOf(series);
      const double least = celsius ? threshold.celsius : threshold.fahrenheit;
      if (!medians) continue;
      const double change = medians->change();
      // A CHT deviation going from 3 °F to 26 °F above the mean changes by 23 and counts, as 20 is
      // enough; one falling by 23 does not. For EGT the size of the change counts, whichever way
      // it went.
      if (!(threshold.eitherWay ? std::fabs(change) >= least : change >= least)) continue;
      // What follows the prefix in the figure's name is the cylinder's channel.
      const std::string channel = name.substr(threshold.prefix.size());
      findings.push_back({channel, threshold.kind,
                          channel + " " + threshold.channelWords + " " + offsetText(medians->recent, unit) +
                              " its engine's mean in the last " + std::to_string(kRecentFlights) +
                              " flights against " + offsetText(medians->earlier, unit) + " before " +
                              against(series.values.size() - kRecentFlights),
                          change, recentOf(series)});
    }
  }
}

void oilPressureFinding(const std::vector<TrendFlight>& flights, std::vector<Finding>& findings) {
  const FigureSeries oil = seriesOf(flights, figure::kLowestRunningOilPressure);
  const std::optional<Medians> medians = mediansOf(oil);
  // A median of 62 psi against 76 is a change of -14, a finding; a drop of exactly 10 counts too.
  if (!medians || medians->change() > -kOilPressureDropPsi) return;
  // The words open their own bracket before "the lowest", so the one that against() begins with is
  // cut off by substr(1).
  findings.push_back({"OILP", "oil_pressure_drop",
                      "oil pressure " + std::to_string(std::lround(medians->recent)) + " psi in the last " +
                          std::to_string(kRecentFlights) + " flights against " +
                          std::to_string(std::lround(medians->earlier)) +
                          " psi before (the lowest with the engine running; " +
                          against(oil.values.size() - kRecentFlights).substr(1),
                      medians->change(), recentOf(oil)});
}

// A cylinder above (not at) its file's CHT limit in any of the last flights.
void chtLimitFindings(const std::vector<TrendFlight>& flights, const std::string& unit, std::vector<Finding>& findings) {
  // With fewer than 5 flights stored, all of them are looked at.
  const std::size_t first = flights.size() > kRecentFlights ? flights.size() - kRecentFlights : 0;
  // The copy serves only to collect the names. The findings must point into `flights`, as the copy
  // is gone when this function returns.
  const std::vector<TrendFlight> recent(flights.begin() + static_cast<long>(first), flights.end());
  for (const std::string& name : namesWith(recent, figure::kHighestCht)) {
    Finding finding{name.substr(figure::kHighestCht.size()), "cht_over_limit", "", 0, {}};
    double highest = 0, limit = 0;
    for (std::size_t i = first; i < flights.size(); ++i) {
      const std::optional<double> cht = figureOf(flights[i], name);
      const std::optional<double> chi = figureOf(flights[i], figure::kChtLimit);
      // A flight without the figure or without a stored limit cannot show a finding. Each flight
      // is held against its own limit, which may differ from the next one's.
      if (!cht || !chi || !(*cht > *chi)) continue;
      // `highest` and `limit` are kept together from the flight that went furthest over its limit:
      // after 455 over 450 (5), a flight at 440 over 420 (20) replaces both.
      if (finding.flights.empty() || *cht - *chi > finding.change) highest = *cht, limit = *chi, finding.change = *cht - *chi;
      finding.flights.push_back(&flights[i]);
    }
    if (finding.flights.empty()) continue;
    // The second count is the number of flights looked at, which is less than 5 when fewer are
    // stored.
    finding.words = finding.channel + " above the file's CHT limit of " + std::to_string(std::lround(limit)) + unit +
                    " in " + std::to_string(finding.flights.size()) + " of the last " +
                    std::to_string(flights.size() - first) + " flights, up to " + std::to_string(std::lround(highest)) +
                    unit;
    findings.push_back(std::move(finding));
  }
}

// "FF" for a single's spread, "LFF" and "RFF" for a twin's engines.
std::string fuelFlowChannelOf(const std::string& spreadName) {
  if (spreadName.ends_with(":left")) return "LFF";
  if (spreadName.ends_with(":right")) return "RFF";
  return "FF";
}

std::string gphText(double gph) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f GPH", gph);
  return text;
}

// The spread of the peak fuel flows of the last flights with sweeps set
// against the earlier flights with sweeps, in gallons an hour.
void spreadFindings(const std::vector<TrendFlight>& flights, std::vector<Finding>& findings) {
  for (const std::string& name : namesWith(flights, figure::kFuelFlowSpread)) {
    const FigureSeries series = seriesOf(flights, name);
    const std::optional<Medians> medians = mediansOf(series);
    if (!medians) continue;
    // mediansOf has made sure that the series is not empty, so there is a last flight. Its fuel
    // unit is taken for the whole series, code 0 when it has none.
    const double unitCode = figureOf(*series.flights.back(), figure::kFuelUnitCode).value_or(0);
    const double perGallon = analysis::perGallon(report::fuelUnitOfCode(static_cast<std::uint8_t>(unitCode)));
    // The stored spreads are in the flight's fuel unit; the division brings them to gallons, in
    // which the threshold and the words are given.
    const double recent = medians->recent / perGallon, earlier = medians->earlier / perGallon;
    // Only a widening counts: 0.50 GPH after 0.10 is a finding, 0.10 after 0.50 is not.
    if (recent - earlier < kSpreadWideningGph) continue;
    const std::string channel = fuelFlowChannelOf(name);
    // The words give gallons, but the change stays in the flights' own unit, as in the other
    // findings.
    findings.push_back({channel, "fuel_flow_spread_wider",
                        "the mixture sweeps' spread of the peak fuel flows " + gphText(recent) + " in the last " +
                            std::to_string(kRecentFlights) + " flights with sweeps against " + gphText(earlier) +
                            " before: an injector may be clogging " + against(series.values.size() - kRecentFlights),
                        medians->change(), recentOf(series)});
  }
}

}  // namespace

// The findings come out in a fixed order: CHT limits, cylinder trends, oil pressure, fuel flow
// spread. The last flight decides the temperature unit, Fahrenheit when it does not say.
std::vector<Finding> findTrends(const std::vector<TrendFlight>& flights) {
  std::vector<Finding> findings;
  if (flights.empty()) return findings;
  const bool celsius = figureOf(flights.back(), figure::kCelsius).value_or(0) != 0;
  // The degree sign is written as its two UTF-8 bytes. The literal is split because C and F are
  // hex digits and would be read as part of the \xB0 escape. The leading space lets the unit
  // follow a number directly.
  const std::string unit = celsius ? " \xC2\xB0" "C" : " \xC2\xB0" "F";
  chtLimitFindings(flights, unit, findings);
  cylinderFindings(flights, celsius, unit, findings);
  oilPressureFinding(flights, findings);
  spreadFindings(flights, findings);
  return findings;
}

// The numbers are written out here and not taken from the constants, so a changed threshold or
// flight count has to be changed in these words as well.
std::string howFindingsAreMade() {
  return "A cylinder whose highest CHT in any of the last 5 flights is above the CHT limit of its data file is a "
         "finding. Each flight's deviation of a cylinder is the median, over the flight's middle rows (from 20 % to "
         "80 % of its rows) in which every cylinder of the engine reads, of the cylinder's value minus the mean of "
         "its engine's cylinders. With at least 10 flights stored, the median of the last 5 flights is set against "
         "the median of all earlier ones: a CHT rise of 20 \xC2\xB0" "F (11 \xC2\xB0" "C) or more, an EGT change of "
         "50 \xC2\xB0" "F (28 \xC2\xB0" "C) or more either way, and a lowest running oil pressure 10 psi or more "
         "below the earlier flights' are findings, and so is, once 10 flights hold mixture sweeps, a spread of the "
         "cylinders' peak fuel flows 0.3 GPH or more wider in the last 5 of them than in the earlier ones.";
}

// From 10 flights on, the shortage is no longer the reason and is not mentioned. With one flight
// the sentence ends "and 1 is stored."
std::string noFindingsText(std::size_t flights) {
  if (flights >= kFlightsForFindings) return "No findings.";
  return "No findings: the trends need at least " + std::to_string(kFlightsForFindings) + " flights, and " +
         std::to_string(flights) + (flights == 1 ? " is" : " are") + " stored.";
}

}  // namespace torvix::logbook
