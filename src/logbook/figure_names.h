#pragma once
// The names of the figures the logbook keeps of each flight (NamedFigure).
// They are stored data: a name once written stays, and every place that
// writes or reads a figure takes its name from here.
#include <string>
#include <string_view>

namespace torvix::logbook::figure {

inline constexpr std::string_view kSeconds = "seconds";
inline constexpr std::string_view kAlarms = "alarms";
inline constexpr std::string_view kCelsius = "celsius";  // 1 when the engine reads in °C
inline constexpr std::string_view kLargestDif = "largest_dif";
inline constexpr std::string_view kHighestOilTemperature = "highest_oil_temperature";
inline constexpr std::string_view kLowestRunningOilPressure = "lowest_running_oil_pressure";
inline constexpr std::string_view kLowestBattery = "lowest_battery";
inline constexpr std::string_view kHighestBattery = "highest_battery";
inline constexpr std::string_view kFuelUsed = "fuel_used";
// The file's CHT alarm limit ("Chi"), in the engine's degrees; none when off.
inline constexpr std::string_view kChtLimit = "cht_limit";
// The mixture sweeps' spread of the cylinders' peak fuel flows, in the
// flight's fuel unit: a single's under this name, a twin's engines under
// ":left" and ":right" after it; none for a flight without one.
inline constexpr std::string_view kFuelFlowSpread = "fuel_flow_spread";
// The fuel unit's code of the file's trailing line (fuelUnitName names it).
inline constexpr std::string_view kFuelUnitCode = "fuel_unit_code";

// Per cylinder: the prefix, then the cylinder's label ("highest_cht:C3").
inline constexpr std::string_view kHighestCht = "highest_cht:";
inline constexpr std::string_view kHighestEgt = "highest_egt:";
inline constexpr std::string_view kChtDeviation = "cht_deviation:";
inline constexpr std::string_view kEgtDeviation = "egt_deviation:";

inline std::string ofCylinder(std::string_view prefix, std::string_view label) {
  return std::string(prefix) + std::string(label);
}

}  // namespace torvix::logbook::figure
