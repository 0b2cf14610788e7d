/*
 * Gathers a flight's decoded rows into one series per present channel and turns them into a
 * FlightReport when the flight ends. beginFlight chooses the channels and fills series_ and
 * columns_, which run in parallel; row appends to them; endFlight passes the series to
 * flightEnded, which adds the report to data_.flights. Calls must come in that order, since row
 * relies on the columns chosen at the start. The heading's values go into data_ first, because
 * findAlarms takes its limits from there.
 */
#include "report/flight_collector.h"

#include "decoder/flight_heading.h"
#include "output/channel_table.h"
#include "output/csv_writer.h"
#include "output/text_formats.h"
#include "report/alarm_finder.h"
#include "report/flight_charts.h"
#include "report/flight_figures.h"
#include "report/story_section.h"
#include "report/sweep_section.h"

namespace torvix::report {

namespace {

// Values are divided as the CSV shows them.
int divisorOf(std::uint8_t code, std::uint8_t fuelFlowTenths) { return columnInTenths(code, fuelFlowTenths) ? 10 : 1; }

}  // namespace

const ChannelSeries* FlightSeries::find(const std::string& label) const {
  for (const ChannelSeries& c : channels) {
    if (c.label == label) return &c;
  }
  return nullptr;
}

void FlightCollector::takeHeader(const DownloadHeader& header) { takeHeaderValues(headingOfHeader(header)); }

void FlightCollector::takeHeaderValues(const FlightHeading& heading) {
  data_.unitId = heading.unitId;
  data_.modelText = heading.modelText;
  data_.versionText = heading.versionText;
  data_.isTwinEngine = heading.isTwinEngine;
  data_.fuelUnitCode = heading.fuelUnitCode;
  data_.limits = resolveLimits(heading.alarmLimitsRead, heading.alarmLimits, overrides_);
  data_.findingOverrides = overrides_.findings;
}

std::optional<std::string> FlightCollector::beginFlight(const FlightHeading& heading, const OutputState& channels) {
  takeHeaderValues(heading);
  series_ = FlightSeries{};
  series_.flightIndex = heading.flightIndex;
  series_.flight = heading.flight;
  series_.engineTempUnit = heading.engineTempUnit;
  series_.oatTempUnit = heading.oatTempUnit;
  columns_.clear();
  // Column 0 gets no series. columns_[i] is the output column that feeds channels[i]: with only
  // columns 1 and 3 present, columns_ is {1, 3}.
  for (int c = 1; c < kOutputColumnCount; ++c) {
    const OutputColumn& column = channels.outputColumns[static_cast<std::size_t>(c)];
    if (!column.isPresent) continue;
    ChannelSeries s;
    s.label = std::string(column.channel.name);
    s.channel = column.channel;
    s.code = column.code;
    s.divisor = divisorOf(column.code, heading.fuelFlowTenths);
    series_.channels.push_back(std::move(s));
    columns_.push_back(c);
  }
  return "report";
}

RowOutcome FlightCollector::row(const DecodedRow& row) {
  // Hour, minute and second share one number that rowTime takes apart again: 13:05:09 becomes
  // 0x0D0509.
  series_.clock.push_back(std::uint32_t{row.hour} << 16 | std::uint32_t{row.minute} << 8 | row.second);
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const OutputColumn& column = row.channels.outputColumns[static_cast<std::size_t>(columns_[i])];
    // A missing reading still takes its place, as kNA, so that one index means the same row in
    // every series and in clock.
    series_.channels[i].values.push_back(column.isNotAvailable ? kNA : column.value);
  }
  // The same rows as the flight's CSV file.
  return outcomeOfRow(row.number);
}

void FlightCollector::endFlight(const FlightEnd& end) {
  // The interval must be in place before flightEnded, which derives the duration and the fuel
  // burnt from it.
  series_.flight.intervalSeconds = end.intervalSeconds;
  flightEnded(series_, end.troubles);
  series_ = FlightSeries{};
}

void FlightCollector::flightEnded(const FlightSeries& series, const FlightDataTroubles& troubles) {
  data_.flights.push_back(reportOfFlight(series, data_, troubles));
}

FlightReport reportOfFlight(const FlightSeries& series, const ReportData& data, const FlightDataTroubles& troubles) {
  FlightReport r;
  r.flightIndex = series.flightIndex;
  r.flight = series.flight;
  r.rows = series.rows();
  r.seconds = flightSeconds(series.flight.intervalSeconds, static_cast<std::uint32_t>(series.rows()));
  r.engineTempUnit = series.engineTempUnit;
  r.oatTempUnit = series.oatTempUnit;
  // The order matters from here on: the figures need the extremes, the story needs the sweeps, and
  // the section is drawn from the report filled so far.
  r.extremes = channelExtremes(series);
  r.figures = flightFigures(series, r.extremes);
  r.alarms = findAlarms(series, data.limits);
  r.dropouts = findDropouts(series);
  r.troubles = troubles;
  const analysis::FlightInput input = analysisInputOf(series, data);
  r.sweeps = sweepsOfFlight(input, series, data);
  r.story = storyOfFlight(input, series, data, r.sweeps);
  r.chartsHtml = flightSectionHtml(series, r, data);
  return r;
}

}  // namespace torvix::report
