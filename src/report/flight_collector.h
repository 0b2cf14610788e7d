#pragma once
// The consumer that turns the decoder's rows into a report: it gathers one
// flight's series, and at the flight's end finds its alarms and figures and
// draws its part of the page, then lets the series go, so a file of many
// long flights never sits in memory whole.
#include <optional>
#include <string>

#include "decoder/data_file_records.h"
#include "output/flight_consumer.h"
#include "report/alarm_limits.h"
#include "report/report_model.h"

namespace torvix::report {

class FlightCollector : public FlightConsumer {
 public:
  FlightCollector(const LimitOverrides& overrides, ReportData& data) : overrides_(overrides), data_(data) {}

  std::optional<std::string> beginFlight(const FlightHeading& heading, const OutputState& channels) override;
  RowOutcome row(const DecodedRow& row) override;
  void endFlight(const FlightEnd& end) override;

  // The header's values (after the decoding, also for a file without flights).
  void takeHeader(const DownloadHeader& header);

 protected:
  // A flight's series at its end; the report makes the flight's part of the
  // page of them. Another collector (the logbook's) takes other figures.
  virtual void flightEnded(const FlightSeries& series, const FlightDataTroubles& troubles);

 private:
  void takeHeaderValues(const FlightHeading& heading);

  const LimitOverrides& overrides_;
  ReportData& data_;
  FlightSeries series_;
  std::vector<int> columns_;  // the output column of each series
};

// A finished flight's report: alarms, drop-outs, the data's troubles,
// extremes, figures, and its section of the page.
FlightReport reportOfFlight(const FlightSeries& series, const ReportData& data, const FlightDataTroubles& troubles);

}  // namespace torvix::report
