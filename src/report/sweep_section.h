#pragma once
// The report's part of the mixture sweeps: a flight's series into the
// analysis's input, the JSON keys "sweeps", "fuel_flow_spread" and
// "refused_legs", and the page's sweep section.
#include <cstdint>
#include <string>

#include "analysis/flight_input.h"
#include "report/report_model.h"

namespace torvix::report {

// The fuel unit of a trailing line's code (0 or any other: GPH).
analysis::FuelUnit fuelUnitOfCode(std::uint8_t code);

analysis::FlightInput analysisInputOf(const FlightSeries& series, const ReportData& data);

FlightSweeps sweepsOfFlight(const FlightSeries& series, const ReportData& data);
// The same from the input made already (the flight's story reads it too).
FlightSweeps sweepsOfFlight(const analysis::FlightInput& input, const FlightSeries& series, const ReportData& data);

// The three keys, each on a line of its own, for the flight's JSON object
// (",\n   \"sweeps\": ...").
std::string sweepsJson(const FlightSweeps& sweeps);

// The section shown first in a flight with a sweep: the spread in one
// sentence, the chart of the exhaust temperatures against the fuel flow and
// the cylinders in the order they peaked. Empty for a flight without one.
std::string sweepSectionHtml(const FlightSweeps& sweeps, const FlightSeries& series);

// A number with `decimals` decimals, the same on every system: "0.61".
std::string decimalText(double value, int decimals);

}  // namespace torvix::report
