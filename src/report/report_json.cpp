/*
 * Builds the JSON summary of a data file by joining strings. reportJson works out the channel
 * units of the whole file first, writes the header, units and limits, then adds one object per
 * flight from the helpers in the unnamed namespace. Most helpers return a complete JSON value, but
 * figureJson returns a key with its value, and ownUnitsJson returns either nothing or a member
 * that starts with its own comma. Values are written as numbers scaled by their divisor, and a
 * missing reading becomes null, so that a script can tell it from a true 0.
 */
#include <algorithm>
#include <utility>
#include <vector>

#include "output/text_formats.h"
#include "report/alarm_limits.h"
#include "report/channel_units.h"
#include "report/report_page.h"
#include "report/report_text.h"
#include "report/report_words.h"
#include "report/sweep_section.h"

namespace torvix::report {

namespace {

// The number goes out without quotes: raw 126 with divisor 10 is written as 12.6. An empty
// optional gives null, whatever the divisor.
std::string optionalValue(const std::optional<std::int32_t>& v, int divisor) {
  return v ? valueText(*v, divisor) : "null";
}
// Whether there is a time is passed in apart from the text, because the time is a plain string:
// the caller tests the value that the time belongs to, so both turn null together.
std::string optionalTime(bool present, const std::string& time) { return present ? jsonString(time) : "null"; }

std::string extremesJson(const FlightReport& f) {
  std::string out = "{";
  for (std::size_t i = 0; i < f.extremes.size(); ++i) {
    const ChannelExtremes& e = f.extremes[i];
    if (i) out += ", ";
    out += jsonString(e.label) + ": {\"min\": " + optionalValue(e.min, e.divisor) +
           ", \"min_at\": " + optionalTime(e.min.has_value(), e.minAt) + ", \"max\": " + optionalValue(e.max, e.divisor) +
           ", \"max_at\": " + optionalTime(e.max.has_value(), e.maxAt) + "}";
  }
  return out + "}";
}

// Each row counts as one whole interval, so 5 rows at 6 s last 30 s and a single row lasts 6 s.
// The length of a flight is reckoned otherwise, as interval x (rows - 1).
std::string secondsJson(const Alarm& stretch, const FlightReport& f) {
  return plainNumberText(static_cast<std::int64_t>(stretch.rows) * f.flight.intervalSeconds);
}

std::string alarmsJson(const FlightReport& f) {
  std::string out = "[";
  for (std::size_t i = 0; i < f.alarms.size(); ++i) {
    const Alarm& a = f.alarms[i];
    // An alarm carries no divisor of its own, so it is looked up by label among the flight's
    // extremes. Without a match it stays 1 and the raw value is printed undivided.
    int divisor = 1;
    for (const ChannelExtremes& e : f.extremes) {
      if (e.label == a.channel) divisor = e.divisor;
    }
    if (i) out += ", ";
    out += "{\"channel\": " + jsonString(a.channel) + ", \"limit\": " + jsonString(a.limit) +
           ", \"start\": " + jsonString(a.startTime) +
           ", \"seconds\": " + secondsJson(a, f) +
           ", \"extreme\": " + optionalValue(a.extreme, divisor) +
           ", \"at\": " + optionalTime(a.extreme.has_value(), a.extremeTime) + "}";
  }
  return out + "]";
}

// Drop-outs share the Alarm type, but only channel, start and length are written: a stretch
// without readings has no limit passed and no extreme.
std::string dropoutsJson(const FlightReport& f) {
  std::string out = "[";
  for (std::size_t i = 0; i < f.dropouts.size(); ++i) {
    const Alarm& d = f.dropouts[i];
    if (i) out += ", ";
    out += "{\"channel\": " + jsonString(d.channel) + ", \"start\": " + jsonString(d.startTime) +
           ", \"seconds\": " + secondsJson(d, f) + "}";
  }
  return out + "]";
}

std::string boolJson(bool b) { return b ? "true" : "false"; }

// All four members are written even for a flight without troubles, as 0 and false, so a script
// need not test whether a key is there. The times of the bad records are not written.
std::string dataJson(const FlightDataTroubles& t) {
  return "{\"bad_records\": " + plainNumberText(t.badRecords) + ", \"cut_short\": " + boolJson(t.cutShort) +
         ", \"overran\": " + boolJson(t.overran) + ", \"rows_over_cap\": " + plainNumberText(t.rowsOverCap) + "}";
}

// Returns a member, key included, for use inside an object. A figure without a value is null as a
// whole, not an object with a null value, since it has no channel to name either.
std::string figureJson(const char* key, const Figure& figure) {
  std::string out = jsonString(key) + ": ";
  if (!figure.value) return out + "null";
  return out + "{\"value\": " + valueText(*figure.value, figure.divisor) + ", \"channel\": " +
         jsonString(figure.channel) + "}";
}

std::string figuresJson(const FlightFigures& g) {
  // The table holds pointers into `g`, so no Figure is copied. Its order is the order of the
  // output, and the keys are what scripts look up.
  const std::pair<const char*, const Figure*> figures[] = {
      {"highest_cht", &g.highestCht},
      {"highest_egt", &g.highestEgt},
      {"highest_tit", &g.highestTit},
      {"largest_dif", &g.largestDif},
      {"fastest_cooling", &g.fastestCooling},
      {"lowest_oil_temperature", &g.oilLow},
      {"highest_oil_temperature", &g.oilHigh},
      {"lowest_running_oil_pressure", &g.lowestRunningOilPressure},
      {"lowest_battery", &g.batteryLow},
      {"highest_battery", &g.batteryHigh},
  };
  std::string out = "{";
  // Each figure can be followed by a comma without a test for the last one, because fuel_used is
  // always written after them. Fuel has no channel, so it is a bare number or null.
  for (const auto& [key, figure] : figures) out += figureJson(key, *figure) + ", ";
  return out + "\"fuel_used\": " + (g.fuelUsed ? fuelText(*g.fuelUsed) : "null") + "}";
}

using ChannelUnits = std::vector<std::pair<std::string, std::string>>;  // label, unit

// A label's unit depends on the flight, since the temperature units are recorded per flight. The
// same label can therefore give different pairs for two flights.
ChannelUnits unitsOfFlight(const FlightReport& f, const ReportData& data) {
  ChannelUnits units;
  for (const ChannelExtremes& e : f.extremes) units.emplace_back(e.label, unitOfLabel(e.label, f, data));
  return units;
}

// Each channel's unit as the first flight that has it records it.
ChannelUnits unitsOfFile(const ReportData& data) {
  ChannelUnits units;
  for (const FlightReport& f : data.flights) {
    for (auto& unit : unitsOfFlight(f, data)) {
      // Only the label is compared, so a later flight's other unit for a known channel is dropped:
      // with C1 in F first and in C later, F stays. New labels are added at the end, which keeps
      // the order of first appearance.
      const auto known = [&](const auto& u) { return u.first == unit.first; };
      if (std::find_if(units.begin(), units.end(), known) == units.end()) units.push_back(std::move(unit));
    }
  }
  return units;
}

std::string channelUnitsJson(const ChannelUnits& units) {
  std::string out = "{";
  for (const auto& [label, unit] : units) {
    // A size of 1 means only the opening brace is there, so the first entry gets no comma before
    // it.
    if (out.size() > 1) out += ", ";
    out += jsonString(label) + ": " + jsonString(unit);
  }
  return out + "}";
}

// The units of the channels, the limits and the fuel used.
std::string unitsJson(const ReportData& data, const ChannelUnits& channels) {
  std::string limits;
  // The limits are shared by the whole file, so their temperatures get one unit, that of the first
  // flight.
  const std::string tempUnit = limitsTempUnit(data);
  for (std::size_t i = 0; i < kLimitNames.size(); ++i) {
    if (i) limits += ", ";
    limits += jsonString(kLimitNames[i]) + ": " + jsonString(unitOfLimit(static_cast<int>(i), tempUnit));
  }
  return "{\"channels\": " + channelUnitsJson(channels) + ", \"limits\": {" + limits + "}, \"fuel_used\": " +
         jsonString(fuelQuantityUnit(data.fuelUnitCode)) + "}";
}

// A flight recorded in other temperature units than the file's first
// flight names its own channels' units; nothing otherwise.
std::string ownUnitsJson(const FlightReport& f, const ReportData& data, const ChannelUnits& fileUnits) {
  const ChannelUnits units = unitsOfFlight(f, data);
  for (const auto& unit : units) {
    // The whole pair is compared here, label and unit. The file's list was gathered from these
    // same flights and holds every label, so a miss means another unit. A single miss is enough to
    // list all the flight's channels, not just the differing one.
    if (std::find(fileUnits.begin(), fileUnits.end(), unit) == fileUnits.end()) {
      return ",\n   \"units\": {\"channels\": " + channelUnitsJson(units) + "}";
    }
  }
  // Without a "units" member in the flight, the units at the top of the document hold for it.
  return "";
}

}  // namespace

std::string reportJson(const ReportData& data) {
  // Worked out once, ahead of the flights, because the top-level units and each flight's
  // comparison use the same list.
  const ChannelUnits fileUnits = unitsOfFile(data);
  // The header texts are code page 437 bytes, so fileText has to turn them into UTF-8 before
  // jsonString escapes them.
  std::string out = "{\"format\": 3, \"aircraft\": " + jsonString(fileText(data.unitId)) + ", \"model\": " +
                    jsonString(fileText(data.modelText)) + ", \"version\": " + jsonString(fileText(data.versionText)) +
                    ",\n \"units\": " + unitsJson(data, fileUnits) + ",\n \"limits\": {";
  // One index serves the limits, their names and their divisors, so all three must keep the same
  // order. A limit that is off is still listed, with value 0.
  for (std::size_t i = 0; i < data.limits.size(); ++i) {
    if (i) out += ", ";
    out += jsonString(kLimitNames[i]) + ": {\"value\": " +
           valueText(data.limits[i].value, limitDivisor(static_cast<int>(i))) +
           ", \"source\": " + jsonString(sourceText(data.limits[i].source)) + "}";
  }
  out += "},\n \"flights\": [";
  for (std::size_t i = 0; i < data.flights.size(); ++i) {
    const FlightReport& f = data.flights[i];
    const FlightTableRow& t = f.flight;
    if (i) out += ",\n  ";
    // The last pieces, from ownUnitsJson on, are joined with no separator here: each has to bring
    // its own leading comma or be empty, or the flight's object is no longer valid JSON.
    out += "{\"number\": " + plainNumberText(t.flightNumber) + ", \"date\": " +
           jsonString(formatDate(t.month, t.day, t.year)) + ", \"start\": " +
           jsonString(formatClockTime(t.hour, t.minute, t.second)) + ", \"interval\": " +
           plainNumberText(t.intervalSeconds) + ", \"seconds\": " + plainNumberText(f.seconds) +
           ",\n   \"extremes\": " + extremesJson(f) + ",\n   \"alarms\": " + alarmsJson(f) +
           ",\n   \"dropouts\": " + dropoutsJson(f) + ",\n   \"data\": " + dataJson(f.troubles) +
           ",\n   \"figures\": " + figuresJson(f.figures) + ownUnitsJson(f, data, fileUnits) + sweepsJson(f.sweeps) +
           f.story.json + "}";
  }
  out += "]}\n";
  return out;
}

}  // namespace torvix::report
