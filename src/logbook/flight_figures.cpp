/*
 * Turns a decoded flight's series into the named figures and the story the logbook stores.
 * analysesOf runs the sweeps once and gives them to both the story and flightFiguresOf, which
 * collects flight-wide values, per-cylinder maxima, deviations and fuel flow spreads into one flat
 * list. A figure without a value is mostly left out of the list instead of being stored as zero,
 * so readers must expect names to be absent.
 */
#include "logbook/flight_figures.h"

#include <algorithm>
#include <map>

#include "logbook/figure_names.h"
#include "report/alarm_finder.h"
#include "report/flight_figures.h"
#include "report/story_section.h"
#include "report/sweep_section.h"

namespace torvix::logbook {

namespace {

using report::ChannelSeries;

// The cylinders of one kind (CHT or EGT) of one engine.
struct CylinderGroup {
  // These point into the series' channels, so a group must not outlive the series or a change to
  // its channel vector.
  std::vector<const ChannelSeries*> cylinders;
};

// The map is ordered by engine and then kind, which gives the deviations a fixed order of groups;
// within a group the cylinders keep the order of the series.
std::map<std::pair<char, ChannelKind>, CylinderGroup> cylinderGroups(const report::FlightSeries& series) {
  std::map<std::pair<char, ChannelKind>, CylinderGroup> groups;
  for (const ChannelSeries& channel : series.channels) {
    const ChannelInfo& info = channel.channel;
    if (info.kind != ChannelKind::Cht && info.kind != ChannelKind::Egt) continue;
    groups[{info.engine, info.kind}].cylinders.push_back(&channel);
  }
  return groups;
}

void addDeviations(const CylinderGroup& group, ChannelKind kind, std::size_t rows, std::vector<NamedFigure>& out) {
  const std::string_view prefix = kind == ChannelKind::Cht ? figure::kChtDeviation : figure::kEgtDeviation;
  // Integer division sets the bounds: 7 rows give first = 1 and end = 28 / 5 = 5, so rows 1 to 4
  // count. A single row gives 0 and 0, and so no deviations.
  const std::size_t first = rows / 5, end = rows * 4 / 5;
  std::vector<std::vector<double>> differences(group.cylinders.size());
  for (std::size_t row = first; row < end; ++row) {
    double sum = 0;
    bool everyCylinderReads = true;
    for (const ChannelSeries* cylinder : group.cylinders) {
      const std::int32_t value = cylinder->values[row];
      // A missing reading spoils the sum too, but the row is then dropped whole: a mean over the
      // remaining cylinders would shift their deviations.
      if (value == report::kNA) everyCylinderReads = false;
      sum += value;
    }
    if (!everyCylinderReads) continue;
    const double mean = sum / static_cast<double>(group.cylinders.size());
    // Readings of 300, 310 and 350 have the mean 320 and add -20, -10 and 30 to the three lists.
    for (std::size_t c = 0; c < group.cylinders.size(); ++c) {
      differences[c].push_back(group.cylinders[c]->values[row] - mean);
    }
  }
  // The lists grow together, so either every cylinder of the group gets a deviation or none does.
  for (std::size_t c = 0; c < group.cylinders.size(); ++c) {
    if (!differences[c].empty()) out.push_back({figure::ofCylinder(prefix, group.cylinders[c]->label), median(differences[c])});
  }
}

// The flight's spread of the peak fuel flows, per engine.
void addSpreads(const report::FlightSweeps& sweeps, std::vector<NamedFigure>& out) {
  const auto add = [&out](std::string name, const std::optional<analysis::FlightSpread>& spread) {
    if (spread) out.push_back({std::move(name), spread->spread.value});
  };
  const std::string spread(figure::kFuelFlowSpread);
  add(spread, sweeps.analysis.single);
  add(spread + ":left", sweeps.analysis.left);
  add(spread + ":right", sweeps.analysis.right);
}

void addFigure(std::string_view name, const report::Figure& value, std::vector<NamedFigure>& out) {
  // The raw integer is scaled by its divisor: 138 with a divisor of 10 is stored as 13.8.
  if (value.value) out.push_back({std::string(name), static_cast<double>(*value.value) / value.divisor});
}

}  // namespace

// Takes its own copy of the values because the selection below reorders them.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  // The middle found without sorting the rest: a flight's figures take
  // the median of every row's deviation.
  const std::size_t middle = values.size() / 2;
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(middle);
  std::nth_element(values.begin(), at, values.end());
  if (values.size() % 2 != 0) return *at;
  // After nth_element nothing before the middle is greater than it, so the lower of the two middle
  // values is the largest of that front part. For 4, 1, 3, 2 the middle is 3, the front's largest
  // is 2, and the median is 2.5.
  return (*std::max_element(values.begin(), at) + *at) / 2;
}

std::vector<NamedFigure> cylinderDeviations(const report::FlightSeries& series) {
  std::vector<NamedFigure> deviations;
  for (const auto& [engineAndKind, group] : cylinderGroups(series)) {
    addDeviations(group, engineAndKind.second, series.rows(), deviations);
  }
  return deviations;
}

std::vector<NamedFigure> flightFiguresOf(const report::FlightSeries& series, const report::ReportData& data,
                                         const report::FlightSweeps& sweeps) {
  const std::vector<report::ChannelExtremes> extremes = report::channelExtremes(series);
  const report::FlightFigures figures = report::flightFigures(series, extremes);
  const std::size_t rows = series.rows();
  // These four figures are present for every flight. The duration counts the gaps between rows: 11
  // rows 6 seconds apart last 60 seconds. The test for zero rows keeps the unsigned rows - 1 from
  // wrapping round.
  std::vector<NamedFigure> out = {
      {std::string(figure::kSeconds), rows == 0 ? 0.0 : static_cast<double>(series.flight.intervalSeconds) * static_cast<double>(rows - 1)},
      {std::string(figure::kAlarms), static_cast<double>(report::findAlarms(series, data.limits).size())},
      {std::string(figure::kCelsius), series.engineTempUnit == "C" ? 1.0 : 0.0},
      {std::string(figure::kFuelUnitCode), static_cast<double>(data.fuelUnitCode)}};
  addFigure(figure::kLargestDif, figures.largestDif, out);
  addFigure(figure::kHighestOilTemperature, figures.oilHigh, out);
  addFigure(figure::kLowestRunningOilPressure, figures.lowestRunningOilPressure, out);
  addFigure(figure::kLowestBattery, figures.batteryLow, out);
  addFigure(figure::kHighestBattery, figures.batteryHigh, out);
  if (figures.fuelUsed) out.push_back({std::string(figure::kFuelUsed), *figures.fuelUsed});
  if (const report::AlarmLimit& chi = data.limits[report::Chi]; chi.source != report::LimitSource::None && chi.value > 0) {
    out.push_back({std::string(figure::kChtLimit), static_cast<double>(chi.value)});
  }
  for (const report::ChannelExtremes& e : extremes) {
    const ChannelKind kind = e.channel.kind;
    // A cylinder without a single reading has no maximum and gets no figure.
    if ((kind == ChannelKind::Cht || kind == ChannelKind::Egt) && e.max) {
      out.push_back({figure::ofCylinder(kind == ChannelKind::Cht ? figure::kHighestCht : figure::kHighestEgt, e.label),
                     static_cast<double>(*e.max) / e.divisor});
    }
  }
  const std::vector<NamedFigure> deviations = cylinderDeviations(series);
  out.insert(out.end(), deviations.begin(), deviations.end());
  addSpreads(sweeps, out);
  return out;
}

FlightAnalyses analysesOf(const report::FlightSeries& series, const report::ReportData& data) {
  const analysis::FlightInput input = report::analysisInputOf(series, data);
  // The sweeps must come before the story, which takes them as input; the figures below reuse the
  // same result.
  const report::FlightSweeps sweeps = report::sweepsOfFlight(input, series, data);
  report::FlightStoryReport story = report::storyOfFlight(input, series, data, sweeps);
  return {flightFiguresOf(series, data, sweeps),
          {std::move(story.words), std::move(story.findings), std::move(story.magnetoChecks)}};
}

}  // namespace torvix::logbook
