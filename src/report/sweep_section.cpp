#include "report/sweep_section.h"

#include <cmath>
#include <cstdio>

#include "output/text_formats.h"
#include "report/report_text.h"

namespace torvix::report {

namespace {

using analysis::Engine;
using analysis::Role;

Role roleOf(ChannelKind kind) {
  switch (kind) {
    case ChannelKind::Egt: return Role::ExhaustTemperature;
    case ChannelKind::FuelFlow: return Role::FuelFlow;
    case ChannelKind::ManifoldPressure: return Role::ManifoldPressure;
    case ChannelKind::Rpm: return Role::Rpm;
    case ChannelKind::OutsideAir: return Role::OutsideAir;
    default: return Role::Other;
  }
}

Engine engineOf(char engine) {
  if (engine == 'L') return Engine::Left;
  if (engine == 'R') return Engine::Right;
  return Engine::None;
}

analysis::FuelUnit fuelUnitOf(std::uint8_t code) {
  switch (code) {
    case 1: return analysis::FuelUnit::Lph;
    case 2: return analysis::FuelUnit::Pph;
    case 3: return analysis::FuelUnit::Kph;
    default: return analysis::FuelUnit::Gph;
  }
}

// Seconds since the flight's first row from the rows' clock, across midnight.
std::vector<double> secondsOf(const std::vector<std::uint32_t>& clock) {
  std::vector<double> seconds;
  double day = 0, previous = -1;
  for (std::uint32_t c : clock) {
    const double s = (c >> 16) * 3600.0 + (c >> 8 & 0xFF) * 60.0 + (c & 0xFF);
    if (s < previous) day += 86400;
    previous = s;
    seconds.push_back(day + s);
  }
  const double first = seconds.empty() ? 0 : seconds.front();
  for (double& s : seconds) s -= first;
  return seconds;
}

std::string clockText(std::uint32_t c) { return formatClockTime(c >> 16, c >> 8 & 0xFF, c & 0xFF); }

LegTimes timesOf(const FlightSeries& series, std::size_t first, std::size_t last) {
  return {clockText(series.clock[first]), clockText(series.clock[last])};
}

std::string optionalNumber(bool present, double value, int decimals) {
  return present ? decimalText(value, decimals) : "null";
}

std::string engineJson(Engine engine) {
  if (engine == Engine::Left) return "\"left\"";
  if (engine == Engine::Right) return "\"right\"";
  return "null";
}

std::string cylinderJson(const analysis::CylinderPeak& c) {
  const bool b = c.fit.bracketed;
  return "{\"channel\": " + jsonString(c.channel) + ", \"peak_fuel_flow\": " + optionalNumber(b, c.fit.fuelFlow, 2) +
         ", \"peak\": " + optionalNumber(b, c.fit.temperature, 0) + ", \"standard_error\": " +
         optionalNumber(b, c.fit.standardError, 2) + ", \"bracketed\": " + (b ? "true" : "false") + "}";
}

std::string sweepJson(const analysis::Sweep& s, const LegTimes& times) {
  const bool spread = s.spread.has_value();
  std::string out = "{\"start\": " + jsonString(times.start) + ", \"end\": " + jsonString(times.end) +
                    ", \"direction\": " + (s.leaner ? "\"leaner\"" : "\"richer\"") + ", \"grade\": \"" +
                    std::string(1, s.grade) + "\", \"fuel_flow_from\": " + decimalText(s.fuelFlowFrom, 1) +
                    ", \"fuel_flow_to\": " + decimalText(s.fuelFlowTo, 1) +
                    ", \"spread\": " + optionalNumber(spread, spread ? s.spread->value : 0, 2) +
                    ", \"spread_low\": " + optionalNumber(spread, spread ? s.spread->low : 0, 2) +
                    ", \"spread_high\": " + optionalNumber(spread, spread ? s.spread->high : 0, 2) +
                    ", \"verdict\": " + (spread ? jsonString(verdictName(s.spread->verdict)) : "null") +
                    ", \"first_to_peak\": " + (spread ? jsonString(s.firstToPeak) : "null") +
                    ", \"last_to_peak\": " + (spread ? jsonString(s.lastToPeak) : "null") + ", \"cylinders\": [";
  for (std::size_t c = 0; c < s.cylinders.size(); ++c) out += (c ? ", " : "") + cylinderJson(s.cylinders[c]);
  return out + "], \"pair\": " + (s.pair ? plainNumberText(static_cast<std::int64_t>(*s.pair)) : "null") +
         ", \"slow_probe\": " + (s.slowProbe.empty() ? "null" : jsonString(s.slowProbe)) +
         ", \"engine\": " + engineJson(s.engine) + "}";
}

std::string flightSpreadJson(const std::optional<analysis::FlightSpread>& f) {
  if (!f) return "null";
  std::string sweeps;
  for (std::size_t i = 0; i < f->sweeps.size(); ++i) {
    sweeps += (i ? ", " : "") + plainNumberText(static_cast<std::int64_t>(f->sweeps[i]));
  }
  return "{\"value\": " + decimalText(f->spread.value, 2) + ", \"low\": " + decimalText(f->spread.low, 2) +
         ", \"high\": " + decimalText(f->spread.high, 2) + ", \"verdict\": " +
         jsonString(verdictName(f->spread.verdict)) + ", \"sweeps\": [" + sweeps + "]}";
}

}  // namespace

std::string decimalText(double value, int decimals) {
  long long scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const long long n = std::llround(value * static_cast<double>(scale));
  const long long whole = (n < 0 ? -n : n) / scale, part = (n < 0 ? -n : n) % scale;
  std::string text = (n < 0 ? "-" : "") + std::to_string(whole);
  if (decimals == 0) return text;
  std::string digits = std::to_string(part);
  return text + "." + std::string(static_cast<std::size_t>(decimals) - digits.size(), '0') + digits;
}

analysis::FlightInput analysisInputOf(const FlightSeries& series, const ReportData& data) {
  analysis::FlightInput in;
  in.seconds = secondsOf(series.clock);
  in.engineCelsius = series.engineTempUnit == "C";
  in.outsideCelsius = series.oatTempUnit == "C";
  in.fuelUnit = fuelUnitOf(data.fuelUnitCode);
  // The same flight gives the same intervals: its number, date and start.
  const FlightTableRow& t = series.flight;
  in.seed = std::uint64_t{t.flightNumber} << 40 ^ std::uint64_t{t.year} << 32 ^ std::uint64_t{t.month} << 24 ^
            std::uint64_t{t.day} << 16 ^ (t.hour * 3600u + t.minute * 60u + t.second);
  for (const ChannelSeries& c : series.channels) {
    const Role role = roleOf(c.channel.kind);
    if (role == Role::Other) continue;
    analysis::Channel a;
    a.name = c.label;
    a.role = role;
    a.cylinder = c.channel.number;
    a.engine = engineOf(c.channel.engine);
    a.values.reserve(c.values.size());
    for (std::int32_t v : c.values) a.values.push_back(v == kNA ? analysis::kNotAvailable : static_cast<double>(v) / c.divisor);
    in.channels.push_back(std::move(a));
  }
  return in;
}

FlightSweeps sweepsOfFlight(const FlightSeries& series, const ReportData& data) {
  FlightSweeps out;
  out.analysis = analysis::analyseSweeps(analysisInputOf(series, data));
  out.twin = data.isTwinEngine;
  out.fuelFlowUnit = std::string(fuelUnitName(data.fuelUnitCode));
  out.temperatureUnit = series.engineTempUnit;
  for (const analysis::Sweep& s : out.analysis.sweeps) out.sweepTimes.push_back(timesOf(series, s.first, s.last));
  for (const analysis::RefusedLeg& r : out.analysis.refused) out.refusedTimes.push_back(timesOf(series, r.first, r.last));
  return out;
}

std::string sweepsJson(const FlightSweeps& f) {
  const analysis::SweepAnalysis& a = f.analysis;
  std::string out = ",\n   \"sweeps\": [";
  for (std::size_t i = 0; i < a.sweeps.size(); ++i) out += (i ? ",\n    " : "") + sweepJson(a.sweeps[i], f.sweepTimes[i]);
  out += "],\n   \"fuel_flow_spread\": ";
  out += f.twin ? "{\"left\": " + flightSpreadJson(a.left) + ", \"right\": " + flightSpreadJson(a.right) + "}"
                : flightSpreadJson(a.single);
  out += ",\n   \"refused_legs\": [";
  for (std::size_t i = 0; i < a.refused.size(); ++i) {
    out += (i ? ", " : "") + std::string("{\"start\": ") + jsonString(f.refusedTimes[i].start) + ", \"end\": " +
           jsonString(f.refusedTimes[i].end) + ", \"reason\": " + jsonString(refusalName(a.refused[i].reason)) + "}";
  }
  return out + "]";
}

std::string sweepSectionHtml(const FlightSweeps&, const FlightSeries&) { return ""; }

}  // namespace torvix::report
