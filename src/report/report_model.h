#pragma once
// What a report is made of: the decoded flights as series of values, the
// alarm limits with where each came from, the alarms found and the figures
// of each flight. Values stay raw, as the decoder holds them; `divisor`
// says how the CSV shows them (10 for BAT, MAP and fuel in tenths).
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "output/channel_info.h"
#include "output/flight_consumer.h"
#include "output/flight_table_row.h"
#include "report/flight_story.h"
#include "report/flight_sweeps.h"

namespace torvix::report {

// A "not available" reading.
inline constexpr std::int32_t kNA = std::numeric_limits<std::int32_t>::min();

struct ChannelSeries {
  std::string label;  // "C3", "LE1", "BAT"
  ChannelInfo channel;  // what it measures, from the channel table
  std::uint8_t code = 0;
  int divisor = 1;
  std::vector<std::int32_t> values;  // one per row, kNA where not available
};

struct FlightSeries {
  int flightIndex = 0;
  FlightTableRow flight;
  std::string engineTempUnit, oatTempUnit;
  std::vector<std::uint32_t> clock;  // per row: hour << 16 | minute << 8 | second
  std::vector<ChannelSeries> channels;  // in column order, TIME left out
  std::size_t rows() const { return clock.size(); }
  const ChannelSeries* find(const std::string& label) const;
};

// The eight limits of the "A" line, in its order.
inline constexpr std::array<const char*, 8> kLimitNames = {"Vhi", "Vlo", "DIF", "Chi", "CLD", "Thi", "Ohi", "Olo"};
enum LimitIndex { Vhi, Vlo, Dif, Chi, Cld, Thi, Ohi, Olo };

enum class LimitSource { File, Override, None };

// The findings' thresholds a limits file may set, in its order: temperatures
// in the file's engine unit, oil pressure in psi, volts for a 14-volt system.
inline constexpr std::array<const char*, 10> kFindingLimitNames = {
    "high_cht",  "shock_cooling",    "preignition", "probe_jump", "oil_pressure_low",
    "oil_pressure_drop", "volts_low", "volts_high", "volts_fall", "out_of_family"};
using FindingOverrides = std::array<std::optional<double>, kFindingLimitNames.size()>;

struct AlarmLimit {
  std::uint32_t value = 0;  // 0: off
  LimitSource source = LimitSource::None;
};
using AlarmLimits = std::array<AlarmLimit, 8>;

// A stretch of rows: a limit passed on one channel, or a drop-out.
struct Alarm {
  std::string channel;
  std::string limit;  // a limit's name, or "dropout"
  std::size_t firstRow = 0;
  std::size_t rows = 0;
  std::optional<std::int32_t> extreme;  // raw; none for a drop-out
  std::size_t extremeRow = 0;
  std::string startTime, extremeTime;  // "HH:MM:SS"; extremeTime empty for a drop-out
};

struct ChannelExtremes {
  std::string label;
  ChannelInfo channel;
  int divisor = 1;
  std::optional<std::int32_t> min, max;  // none when the channel never read a value
  std::size_t minRow = 0, maxRow = 0;
  std::string minAt, maxAt;  // "HH:MM:SS"
};

// A figure of the flight table: a value and the channel it came from.
struct Figure {
  std::optional<std::int32_t> value;
  int divisor = 1;
  std::string channel;
};

// Above this RPM the engine counts as running.
inline constexpr std::int32_t kRunningRpm = 500;

struct FlightFigures {
  Figure highestCht, highestEgt, highestTit, largestDif, fastestCooling;
  Figure oilLow, oilHigh, batteryLow, batteryHigh;
  Figure lowestRunningOilPressure;  // rows with the engine running only (kRunningRpm)
  std::optional<double> fuelUsed;  // in the fuel unit
};

// One flight as the report shows it; the series themselves are not kept.
struct FlightReport {
  int flightIndex = 0;
  FlightTableRow flight;
  std::size_t rows = 0;
  std::int64_t seconds = 0;  // interval x (rows - 1)
  std::string engineTempUnit, oatTempUnit;
  std::vector<ChannelExtremes> extremes;
  std::vector<Alarm> alarms;    // limits passed
  std::vector<Alarm> dropouts;  // probes that gave no reading
  FlightDataTroubles troubles;
  FlightFigures figures;
  FlightSweeps sweeps;
  FlightStoryReport story;
  std::string chartsHtml;  // the flight's section of the page
};

struct ReportData {
  std::string sourceName;  // the input's name as given
  std::string unitId, modelText, versionText;  // as in the file (code page 437)
  bool isTwinEngine = false;
  std::uint8_t fuelUnitCode = 0;
  AlarmLimits limits{};
  FindingOverrides findingOverrides{};  // the limits file's
  std::vector<FlightReport> flights;
};

}  // namespace torvix::report
