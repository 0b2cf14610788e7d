#pragma once
// The figures the logbook keeps of each flight, worked out once when the
// flight is added, with the report's own code: highest CHT and EGT per
// cylinder, largest DIF, highest oil temperature, lowest oil pressure with
// the engine running, battery range, fuel used, alarms, and each
// cylinder's deviation from its engine's mean.
#include <string>
#include <vector>

#include "logbook/flight_copy.h"
#include "report/report_model.h"

namespace torvix::logbook {

// The figures (NamedFigure, in flight_copy.h) by name, each in the unit the
// CSV shows it in (BAT in volts); their names are in figure_names.h:
// the duration, alarms, the engine's unit, largest DIF, oil, battery, fuel,
// the file's CHT limit, and per cylinder label the highest CHT and EGT and
// the deviations ("highest_cht:C3", "cht_deviation:C3").

// Over the middle rows (⌊0.2·R⌋ to ⌊0.8·R⌋ − 1) in which every cylinder of
// the engine reads: the median of the cylinder's value minus the mean of
// its engine's cylinders in the row. A twin's engines apart. Per label
// ("C3", "LE2"); none for a kind whose engine has no such row.
std::vector<NamedFigure> cylinderDeviations(const report::FlightSeries& series);

std::vector<NamedFigure> flightFiguresOf(const report::FlightSeries& series, const report::ReportData& data,
                                         const report::FlightSweeps& sweeps);

// What the logbook keeps of a flight when it is added: its figures and its
// story, the report's analyses run once on its series (no limits file: the
// findings' thresholds are the defaults and the file's own limits).
struct FlightAnalyses {
  std::vector<NamedFigure> figures;
  StoredStory story;
};
FlightAnalyses analysesOf(const report::FlightSeries& series, const report::ReportData& data);

// The median of the values (the mean of the middle two for an even count).
double median(std::vector<double> values);

}  // namespace torvix::logbook
