#pragma once
// One input into a report's data: the decoder run in memory on the file's
// bytes (a Palm archive converted in memory first), the flights gathered
// by a FlightCollector. Nothing is written anywhere.
#include <string>

#include "decoder/data_file_records.h"
#include "output/flight_consumer.h"
#include "report/alarm_limits.h"
#include "report/report_model.h"

namespace torvix::report {

struct ReportRun {
  bool decoded = false;
  std::string failure;  // why the file failed (with `decoded`, a report is still made)
  ReportData data;
};

// `name` is the input's name as given (a path is fine); `isPalmArchive`
// asks for the conversion first.
ReportRun decodeForReport(const std::string& name, std::string bytes, bool isPalmArchive,
                          const LimitOverrides& overrides);

// "R030702.DAT" and "dir/R030702.DAT" give "R030702".
std::string reportBaseName(const std::string& name);

}  // namespace torvix::report
