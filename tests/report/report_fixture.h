#pragma once
// Data files for the report's tests, made with the simulator and decoded
// in memory as torvix-report does.
#include <string>
#include <vector>

#include "report/report_run.h"
#include "sim/data_file_builder.h"
#include "sim/realistic.h"

namespace torvix::report::testing {

inline std::string bytesOf(const sim::DataFile& file, bool withAlarmLine = true) {
  sim::DataFileLayout layout = sim::layoutDataFile(file);
  if (!withAlarmLine) layout.headerLines.erase(layout.headerLines.begin() + static_cast<long>(sim::lineIndex(layout, 'A')));
  const std::vector<std::uint8_t> bytes = sim::toBytes(layout);
  return std::string(bytes.begin(), bytes.end());
}

inline ReportRun decode(const sim::DataFile& file, const LimitOverrides& overrides = {}, bool withAlarmLine = true) {
  return decodeForReport("TEST.DAT", bytesOf(file, withAlarmLine), false, overrides);
}

// A realistic single-engine flight of 600 rows, 6 s apart, from 11:16:58.
inline sim::Flight realisticFlight600(std::uint64_t seed = 3) {
  sim::RealisticOptions o;
  o.seed = seed;
  o.rows = 600;
  return sim::realisticFlight(o);
}

}  // namespace torvix::report::testing
