/*
 * Reduces a flight's series to the few numbers the report keeps. channelExtremes scans each
 * channel once, and flightFigures picks the best of those extremes per kind of channel, so it must
 * be given the extremes of the same flight. Oil pressure and fuel can't be had from extremes, so
 * they go back to the series row by row. Values stay raw integers with their divisor, except fuel,
 * which is already divided; kNA rows count nowhere.
 */
#include "report/flight_figures.h"

#include "output/text_formats.h"

namespace torvix::report {

namespace {

std::string rowTime(const FlightSeries& flight, std::size_t row) {
  const std::uint32_t c = flight.clock[row];
  return formatClockTime(c >> 16, (c >> 8) & 0xFF, c & 0xFF);
}

// The highest (or lowest) of the channels of one kind; the first channel in
// column order wins a tie.
void take(Figure& figure, const ChannelExtremes& e, bool highest) {
  const std::optional<std::int32_t>& v = highest ? e.max : e.min;
  if (!v) return;
  // The strict comparison keeps the earlier channel on a tie; value, divisor and label change
  // together, as the label later selects the unit.
  if (!figure.value || (highest ? *v > *figure.value : *v < *figure.value)) {
    figure.value = v;
    figure.divisor = e.divisor;
    figure.channel = e.label;
  }
}

// Fuel used by one channel of fuel used: its last reading less its first.
std::optional<double> usedOnChannel(const ChannelSeries& channel) {
  // Missing readings at either end are passed over: NA, 12, 30, 57 with divisor 10 gives (57 - 12)
  // / 10 = 4.5. A single reading gives 0, none at all gives no value.
  std::optional<std::int32_t> first, last;
  for (std::int32_t v : channel.values) {
    if (v == kNA) continue;
    if (!first) first = v;
    last = v;
  }
  if (!first) return std::nullopt;
  return static_cast<double>(*last - *first) / channel.divisor;
}

// Fuel burnt by a flow channel (units per hour) over the rows.
std::optional<double> burntOnChannel(const ChannelSeries& channel, std::uint16_t intervalSeconds) {
  double sum = 0;
  bool any = false;
  for (std::int32_t v : channel.values) {
    if (v == kNA) continue;
    // Each reading stands for one whole interval: 600 rows of 120 with divisor 10 at 6 seconds sum
    // to 7200, and 7200 * 6 / 3600 is 12 units. A missing row adds nothing.
    sum += static_cast<double>(v) / channel.divisor;
    any = true;
  }
  if (!any) return std::nullopt;
  return sum * intervalSeconds / 3600.0;
}

std::optional<double> fuelUsed(const FlightSeries& flight) {
  std::optional<double> used, burnt;
  for (const ChannelSeries& channel : flight.channels) {
    const ChannelKind kind = channel.channel.kind;
    if (kind == ChannelKind::FuelUsed) {
      if (auto u = usedOnChannel(channel)) used = used.value_or(0) + *u;
    } else if (kind == ChannelKind::FuelFlow) {
      if (auto b = burntOnChannel(channel, flight.flight.intervalSeconds)) burnt = burnt.value_or(0) + *b;
    }
  }
  // The channels of each kind are summed, but the two kinds are never added together; the flow
  // counts only where no fuel-used channel had a reading.
  return used ? used : burnt;
}

const ChannelSeries* rpmOfEngine(const FlightSeries& flight, char engine) {
  for (const ChannelSeries& channel : flight.channels) {
    if (channel.channel.kind == ChannelKind::Rpm && channel.channel.engine == engine) return &channel;
  }
  return nullptr;
}

// An engine at rest shows no oil pressure, so the lowest reading counts
// only the rows in which the engine's own RPM reads above kRunningRpm;
// every row where the engine has no RPM channel.
Figure lowestRunningOilPressure(const FlightSeries& flight) {
  Figure figure;
  for (const ChannelSeries& channel : flight.channels) {
    if (channel.channel.kind != ChannelKind::OilPressure) continue;
    const ChannelSeries* rpm = rpmOfEngine(flight, channel.channel.engine);
    for (std::size_t row = 0; row < channel.values.size(); ++row) {
      const std::int32_t v = channel.values[row];
      if (v == kNA) continue;
      if (rpm != nullptr) {
        const std::int32_t r = rpm->values[row];
        // The threshold is scaled to the channel's raw values. A row with no RPM reading is left
        // out too, as nothing shows that the engine ran. The row index holds for both channels
        // because the collector gives every series one value per row.
        if (r == kNA || r <= kRunningRpm * rpm->divisor) continue;
      }
      if (!figure.value || v < *figure.value) figure = {v, channel.divisor, channel.label};
    }
  }
  return figure;
}

}  // namespace

std::vector<ChannelExtremes> channelExtremes(const FlightSeries& flight) {
  std::vector<ChannelExtremes> all;
  for (const ChannelSeries& channel : flight.channels) {
    if (channel.channel.kind == ChannelKind::Mark) continue;
    ChannelExtremes e;
    e.label = channel.label;
    e.channel = channel.channel;
    e.divisor = channel.divisor;
    for (std::size_t row = 0; row < channel.values.size(); ++row) {
      const std::int32_t v = channel.values[row];
      if (v == kNA) continue;
      // Strict comparisons keep the first row that reached the extreme.
      if (!e.min || v < *e.min) {
        e.min = v;
        e.minRow = row;
      }
      if (!e.max || v > *e.max) {
        e.max = v;
        e.maxRow = row;
      }
    }
    // The first reading sets both ends, so testing one is enough. A channel with no reading is
    // still listed, without values, and take passes over it.
    if (e.min) {
      e.minAt = rowTime(flight, e.minRow);
      e.maxAt = rowTime(flight, e.maxRow);
    }
    all.push_back(std::move(e));
  }
  return all;
}

FlightFigures flightFigures(const FlightSeries& flight, const std::vector<ChannelExtremes>& extremes) {
  FlightFigures f;
  for (const ChannelExtremes& e : extremes) {
    switch (e.channel.kind) {
      case ChannelKind::Cht: take(f.highestCht, e, true); break;
      case ChannelKind::Egt: take(f.highestEgt, e, true); break;
      case ChannelKind::Tit: take(f.highestTit, e, true); break;
      case ChannelKind::Dif: take(f.largestDif, e, true); break;
      // The lowest value is the fastest cooling, hence the minimum here.
      case ChannelKind::Cld: take(f.fastestCooling, e, false); break;
      case ChannelKind::Oil:
        take(f.oilLow, e, false);
        take(f.oilHigh, e, true);
        break;
      case ChannelKind::Battery:
        take(f.batteryLow, e, false);
        take(f.batteryHigh, e, true);
        break;
      default: break;
    }
  }
  f.lowestRunningOilPressure = lowestRunningOilPressure(flight);
  f.fuelUsed = fuelUsed(flight);
  return f;
}

}  // namespace torvix::report
