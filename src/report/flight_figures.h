#pragma once
// The figures of a flight: each channel's lowest and highest reading with
// the time it was first reached, and the flight table's row (hottest head,
// spread, cooling, oil, oil pressure with the engine running, battery,
// fuel used).
#include <vector>

#include "report/report_model.h"

namespace torvix::report {

// Every channel but MARK (TIME is not among the series).
std::vector<ChannelExtremes> channelExtremes(const FlightSeries& flight);

FlightFigures flightFigures(const FlightSeries& flight, const std::vector<ChannelExtremes>& extremes);

}  // namespace torvix::report
