#pragma once
// A flight's part of the page: its heading, its alarms, and its charts over
// one shared time axis, drawn as inline SVG (so they show without script),
// with the values the pointer's cursor shows beside them as JSON.
#include <cstddef>
#include <string>
#include <vector>

#include "report/report_model.h"

namespace torvix::report {

// Data columns of a chart: a longer series is reduced to each pixel
// column's lowest and highest value, so no peak is lost.
inline constexpr std::size_t kPlotWidth = 500;

// Where rows sit along the time axis.
class TimeAxis {
 public:
  explicit TimeAxis(std::size_t rows) : rows_(rows) {}
  bool reduced() const { return rows_ > kPlotWidth; }
  std::size_t buckets() const { return reduced() ? kPlotWidth : rows_; }
  std::size_t firstRow(std::size_t bucket) const { return reduced() ? bucket * rows_ / kPlotWidth : bucket; }
  std::size_t endRow(std::size_t bucket) const { return reduced() ? (bucket + 1) * rows_ / kPlotWidth : bucket + 1; }
  std::size_t bucketOf(std::size_t row) const { return reduced() ? row * kPlotWidth / rows_ : row; }
  double xOfBucket(std::size_t bucket) const;

 private:
  std::size_t rows_;
};

// A bucket's lowest and highest reading; none when every row was "NA".
struct Bucket {
  bool valid = false;
  std::int32_t low = 0, high = 0;
};
std::vector<Bucket> reduceSeries(const std::vector<std::int32_t>& values, const TimeAxis& axis);

std::string flightSectionHtml(const FlightSeries& series, const FlightReport& report, const ReportData& data);

}  // namespace torvix::report
