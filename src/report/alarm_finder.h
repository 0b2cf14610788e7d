#pragma once
// The alarms the instrument would have raised over a flight (each stretch
// of consecutive rows in which one channel passes one of its limits), and
// apart from them the probe drop-outs (each stretch of "not available" rows
// on a channel that had read a value earlier in the flight).
#include <vector>

#include "report/report_model.h"

namespace torvix::report {

// In order of their first row (channels in column order within a row).
std::vector<Alarm> findAlarms(const FlightSeries& flight, const AlarmLimits& limits);
// The same order; each with limit "dropout" and no extreme.
std::vector<Alarm> findDropouts(const FlightSeries& flight);

}  // namespace torvix::report
