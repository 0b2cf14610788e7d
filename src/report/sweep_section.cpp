/*
 * Carries a flight's rows into the sweep analysis and its results out as JSON and as HTML with
 * charts. analysisInputOf turns the channel series into doubles with roles, sweepsOfFlight runs
 * the analysis and adds clock times and units, and sweepsJson and sweepSectionHtml write from the
 * FlightSweeps it returns. The times lists run parallel to the analysis's lists of sweeps and
 * refused legs, so neither may be reordered alone. The charts read the samples again from the
 * series, which must therefore be the same one that was analysed.
 */
#include "report/sweep_section.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "output/text_formats.h"
#include "report/channel_units.h"
#include "report/chart_axes.h"
#include "report/page_style.h"
#include "report/report_text.h"
#include "report/report_words.h"

namespace torvix::report {

namespace {

using analysis::Engine;
using analysis::Role;

// Kinds that fall to Other are left out of the input by analysisInputOf, so a new kind reaches the
// analysis only once it has a case here.
Role roleOf(ChannelKind kind) {
  switch (kind) {
    case ChannelKind::Egt: return Role::ExhaustTemperature;
    case ChannelKind::FuelFlow: return Role::FuelFlow;
    case ChannelKind::ManifoldPressure: return Role::ManifoldPressure;
    case ChannelKind::Rpm: return Role::Rpm;
    case ChannelKind::OutsideAir: return Role::OutsideAir;
    case ChannelKind::Cht: return Role::CylinderHead;
    case ChannelKind::OilPressure: return Role::OilPressure;
    case ChannelKind::Battery: return Role::Volts;
    case ChannelKind::FuelUsed: return Role::FuelUsed;
    default: return Role::Other;
  }
}

// Any letter but L and R, such as that of a channel belonging to no one side, gives None.
Engine engineOf(char engine) {
  if (engine == 'L') return Engine::Left;
  if (engine == 'R') return Engine::Right;
  return Engine::None;
}

// Seconds since the flight's first row from the rows' clock, across midnight.
std::vector<double> secondsOf(const std::vector<std::uint32_t>& clock) {
  std::vector<double> seconds;
  double day = 0, previous = -1;
  for (std::uint32_t c : clock) {
    const double s = (c >> 16) * 3600.0 + (c >> 8 & 0xFF) * 60.0 + (c & 0xFF);
    // A clock lower than the row before counts as a new day: 23:59:58 is 86398 and 00:00:03
    // becomes 86403, 5 s later. The comparison uses the bare time of day, before the day is added,
    // and the starting -1 keeps the first row from counting.
    if (s < previous) day += 86400;
    previous = s;
    seconds.push_back(day + s);
  }
  // The guard keeps front() from being called on an empty flight, which gives an empty list.
  const double first = seconds.empty() ? 0 : seconds.front();
  for (double& s : seconds) s -= first;
  return seconds;
}

std::string clockText(std::uint32_t c) { return formatClockTime(c >> 16, c >> 8 & 0xFF, c & 0xFF); }

// Both rows are read, so last is the leg's final row and not one past it.
LegTimes timesOf(const FlightSeries& series, std::size_t first, std::size_t last) {
  return {clockText(series.clock[first]), clockText(series.clock[last])};
}

// The value is ignored when it is not present, but the caller still has to be able to evaluate it.
std::string optionalNumber(bool present, double value, int decimals) {
  return present ? decimalText(value, decimals) : "null";
}

std::string engineJson(Engine engine) {
  if (engine == Engine::Left) return "\"left\"";
  if (engine == Engine::Right) return "\"right\"";
  return "null";
}

// The keys stay the same for each cylinder; without a bracketed peak the three figures are null
// and "bracketed" says why.
std::string cylinderJson(const analysis::CylinderPeak& c) {
  const bool b = c.fit.bracketed;
  return "{\"channel\": " + jsonString(c.channel) + ", \"peak_fuel_flow\": " + optionalNumber(b, c.fit.fuelFlow, 2) +
         ", \"peak\": " + optionalNumber(b, c.fit.temperature, 0) + ", \"standard_error\": " +
         optionalNumber(b, c.fit.standardError, 2) + ", \"bracketed\": " + (b ? "true" : "false") + "}";
}

std::string sweepJson(const analysis::Sweep& s, const LegTimes& times) {
  // Arguments are evaluated before optionalNumber can look at its flag, so each use of s.spread->
  // below has its own guard; the 0 it falls back on is not printed.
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

// Null stands for an engine without a spread, so the key itself remains in the JSON.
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

// Works by rounding to a whole number of the last decimal place and then splitting that, so a
// carry reaches the whole part: 9.996 with 2 decimals becomes 1000 and prints as "10.00". Meant
// for finite values that still fit a long long after scaling.
std::string decimalText(double value, int decimals) {
  long long scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const long long n = std::llround(value * static_cast<double>(scale));
  const long long whole = (n < 0 ? -n : n) / scale, part = (n < 0 ? -n : n) % scale;
  // The sign comes from the rounded number, so -0.004 with 2 decimals prints as "0.00" and not
  // "-0.00". It is put on apart, since the whole part of -0.25 is 0 and would lose it.
  std::string text = (n < 0 ? "-" : "") + std::to_string(whole);
  if (decimals == 0) return text;
  std::string digits = std::to_string(part);
  // Zeros fill up the fraction: 3.05 gives a part of 5, which needs one zero in front to avoid
  // reading as 3.5.
  return text + "." + std::string(static_cast<std::size_t>(decimals) - digits.size(), '0') + digits;
}

// Codes without a case, 0 among them, are taken as gallons per hour.
analysis::FuelUnit fuelUnitOfCode(std::uint8_t code) {
  switch (code) {
    case 1: return analysis::FuelUnit::Lph;
    case 2: return analysis::FuelUnit::Pph;
    case 3: return analysis::FuelUnit::Kph;
    default: return analysis::FuelUnit::Gph;
  }
}

// Builds the analysis's own copy of the flight: times counted from the first row, readings divided
// into real units, and gaps marked in the analysis's way. Temperatures are not converted; the two
// Celsius flags tell the analysis how to read them.
analysis::FlightInput analysisInputOf(const FlightSeries& series, const ReportData& data) {
  analysis::FlightInput in;
  in.seconds = secondsOf(series.clock);
  in.engineCelsius = series.engineTempUnit == "C";
  in.outsideCelsius = series.oatTempUnit == "C";
  in.fuelUnit = fuelUnitOfCode(data.fuelUnitCode);
  if (!series.clock.empty()) {
    const std::uint32_t c = series.clock.front();
    // The seconds above start at 0, so the first row's time of day is kept here: 10:51:02 is
    // 39062.
    in.dayClock = (c >> 16) * 3600.0 + (c >> 8 & 0xFF) * 60.0 + (c & 0xFF);
  }
  // The same flight gives the same intervals: its number, date and start.
  const FlightTableRow& t = series.flight;
  // The fields are widened to 64 bits before they are shifted, since a shift by 32 or 40 would be
  // undefined on a 32-bit value. Shifts bind tighter than ^, so each field is moved first and then
  // mixed in.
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
    // Converted whole, then divided and marked, each a pass that
    // vectorises: int to double is exact, as is a division by 1 skipped.
    a.values.assign(c.values.begin(), c.values.end());
    if (c.divisor != 1) {
      const double divisor = c.divisor;
      for (double& v : a.values) v /= divisor;
    }
    // Most channels miss no reading: counted first (that vectorises too).
    std::size_t missing = 0;
    for (const std::int32_t v : c.values) missing += v == kNA ? 1 : 0;
    // The gaps are looked up in the raw integers, because the division has already changed the
    // marker's copy in a.values. With no gap counted the loop ends at once.
    for (std::size_t i = 0; missing > 0 && i < c.values.size(); ++i) {
      if (c.values[i] == kNA) a.values[i] = analysis::kNotAvailable;
    }
    in.channels.push_back(std::move(a));
  }
  return in;
}

// Convenience for callers that need the input for nothing else.
FlightSweeps sweepsOfFlight(const FlightSeries& series, const ReportData& data) {
  return sweepsOfFlight(analysisInputOf(series, data), series, data);
}

// Takes an input already built, so that one input can serve both this and storyOfFlight. It must
// come from the same series, since the row numbers found in it are looked up in series.clock.
FlightSweeps sweepsOfFlight(const analysis::FlightInput& input, const FlightSeries& series, const ReportData& data) {
  FlightSweeps out;
  out.analysis = analysis::analyseSweeps(input);
  out.twin = data.isTwinEngine;
  out.fuelFlowUnit = std::string(fuelUnitName(data.fuelUnitCode));
  out.temperatureUnit = series.engineTempUnit;
  // One entry per sweep in the same order; the writers below use one index for both lists.
  for (const analysis::Sweep& s : out.analysis.sweeps) out.sweepTimes.push_back(timesOf(series, s.first, s.last));
  for (const analysis::RefusedLeg& r : out.analysis.refused) out.refusedTimes.push_back(timesOf(series, r.first, r.last));
  return out;
}

// Begins with a comma, so it must follow a key already written in the flight's object.
std::string sweepsJson(const FlightSweeps& f) {
  const analysis::SweepAnalysis& a = f.analysis;
  std::string out = ",\n   \"sweeps\": [";
  for (std::size_t i = 0; i < a.sweeps.size(); ++i) out += (i ? ",\n    " : "") + sweepJson(a.sweeps[i], f.sweepTimes[i]);
  out += "],\n   \"fuel_flow_spread\": ";
  // The shape depends on the aircraft: a twin gives an object with left and right, each of which
  // may be null, and a single gives the spread itself or null.
  out += f.twin ? "{\"left\": " + flightSpreadJson(a.left) + ", \"right\": " + flightSpreadJson(a.right) + "}"
                : flightSpreadJson(a.single);
  out += ",\n   \"refused_legs\": [";
  for (std::size_t i = 0; i < a.refused.size(); ++i) {
    out += (i ? ", " : "") + std::string("{\"start\": ") + jsonString(f.refusedTimes[i].start) + ", \"end\": " +
           jsonString(f.refusedTimes[i].end) + ", \"reason\": " + jsonString(refusalName(a.refused[i].reason)) + "}";
  }
  return out + "]";
}

namespace {

// The sweep chart: exhaust temperatures against the fuel flow.
constexpr int kSweepLeft = 44, kSweepRight = 12, kSweepTop = 38, kSweepPlotWidth = 520, kSweepPlotHeight = 180;
constexpr int kSweepWidth = kSweepLeft + kSweepPlotWidth + kSweepRight;
// The 30 below the plot hold two lines of text: the tick values at 13 and the axis title at 26.
constexpr int kSweepHeight = kSweepTop + kSweepPlotHeight + 30;
constexpr std::size_t kMostDots = 150;  // per cylinder: every few samples of a long leg
constexpr const char* kDash = "\xE2\x80\x93";

std::string number(double v, int decimals) { return decimalText(v, decimals); }

std::string engineWords(analysis::Engine e) {
  return e == analysis::Engine::Left ? "Left engine: " : e == analysis::Engine::Right ? "Right engine: " : "";
}

// The unit goes into the page as it is, so the caller passes it already escaped. The word "fuel"
// has a small letter when an engine's name comes before it.
std::string spreadSentence(const analysis::FlightSpread& f, analysis::Engine engine, const std::string& unit) {
  const std::size_t n = f.sweeps.size();
  return "<p><b>" + engineWords(engine) + (engine == analysis::Engine::None ? "Fuel" : "fuel") + "-flow spread " + number(f.spread.value, 2) + " " + unit + "</b> (90 % interval " +
         number(f.spread.low, 2) + kDash + number(f.spread.high, 2) + " " + unit + "): " +
         std::string(verdictName(f.spread.verdict)) + ", from " + std::to_string(n) + (n == 1 ? " sweep" : " sweeps") +
         ".</p>\n";
}

// Said of an engine with sweeps but no spread: which peaks no leg brackets.
std::string noSpreadSentence(const analysis::SweepAnalysis& a, analysis::Engine engine) {
  std::vector<std::string> open;
  bool any = false;
  for (const analysis::Sweep& s : a.sweeps) {
    if (s.engine != engine) continue;
    any = true;
    for (const analysis::CylinderPeak& c : s.cylinders) {
      // A channel is named once, however many sweeps leave its peak open; they stand in the order
      // first met.
      if (!c.fit.bracketed && std::find(open.begin(), open.end(), c.channel) == open.end()) open.push_back(c.channel);
    }
  }
  // An engine without sweeps gets no sentence, which keeps the left and right lines off a page
  // whose sweeps belong to neither.
  if (!any) return "";
  std::string names;
  for (std::size_t i = 0; i < open.size(); ++i) names += (i ? ", " : "") + open[i];
  return "<p><b>" + engineWords(engine) + (engine == analysis::Engine::None ? "No" : "no") + " fuel-flow spread</b>: the sweeps do not bracket every peak" +
         (names.empty() ? "" : " (" + names + ")") + ".</p>\n";
}

// Starts upside down, so the first value taken sets both ends, and high below low afterwards means
// that nothing was taken.
struct Range {
  double low = 1e300, high = -1e300;
  void take(double v) {
    if (!analysis::isAvailable(v)) return;
    low = std::min(low, v), high = std::max(high, v);
  }
};

// Maps a fuel flow to a place across the plot. A range of no width would divide by zero, so its
// values go to the middle, at 44 + 260 = 304.
double xOf(const Range& r, double ff) {
  return kSweepLeft + (r.high > r.low ? (ff - r.low) / (r.high - r.low) : 0.5) * kSweepPlotWidth;
}

std::string fuelFlowAxis(const ValueTicks& ticks, const Range& r, const std::string& unit) {
  std::string out;
  char buffer[200];
  for (int k = 0; k < ticks.count; ++k) {
    // Ticks are counted in tenths of the fuel unit, so a raw 125 stands at 12.5.
    const std::int64_t raw = ticks.first + ticks.step * k;
    const double x = xOf(r, static_cast<double>(raw) / 10);
    // The first and last ticks lie on the plot's frame, so they get a label but no grid line.
    if (k != 0 && k + 1 != ticks.count) {
      std::snprintf(buffer, sizeof buffer, "<path class=\"grid\" d=\"M%.1f %dv%d\"/>", x, kSweepTop, kSweepPlotHeight);
      out += buffer;
    }
    std::snprintf(buffer, sizeof buffer, "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%s</text>", x,
                  kSweepTop + kSweepPlotHeight + 13, tickText(raw, 10).c_str());
    out += buffer;
  }
  std::snprintf(buffer, sizeof buffer, "<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">fuel flow, %s</text>",
                kSweepLeft + kSweepPlotWidth / 2, kSweepTop + kSweepPlotHeight + 26, htmlEscape(unit).c_str());
  return out + buffer;
}

// A label that the series does not have gets a plain dark grey instead of failing.
LineStyle styleOfChannel(const FlightSeries& series, const std::string& label) {
  const ChannelSeries* c = series.find(label);
  return c ? styleOf(c->channel) : LineStyle{"#333"};
}

std::string sweepChart(const analysis::Sweep& s, std::size_t index, const LegTimes& times, const FlightSeries& series,
                       const FlightSweeps& f) {
  // The ranges come from the leg's own samples, gaps left out, so the chart fills its height
  // whatever the rest of the flight did.
  Range x, y;
  for (double v : s.fuelFlow) x.take(v);
  for (const analysis::CylinderPeak& c : s.cylinders) {
    if (const ChannelSeries* ch = series.find(c.channel)) {
      for (std::size_t i = s.first; i <= s.last; ++i) {
        if (ch->values[i] != kNA) y.take(static_cast<double>(ch->values[i]) / ch->divisor);
      }
    }
  }
  // Without one usable fuel flow and one usable temperature there is nothing to scale, and the
  // figure then shows its table alone.
  if (!(x.high >= x.low) || !(y.high >= y.low)) return "";
  // Rounded outward to whole tenths, so that no sample falls outside: 8.23 to 14.67 becomes 82 to
  // 147.
  const ValueTicks fuelTicks = valueTicks(static_cast<std::int64_t>(std::floor(x.low * 10)),
                                          static_cast<std::int64_t>(std::ceil(x.high * 10)), 8);
  // The range is widened to the outer ticks, so that dots, curve and grid share one scale. This
  // has to come before the first use of xOf.
  x = {static_cast<double>(fuelTicks.first) / 10, static_cast<double>(fuelTicks.last()) / 10};
  const ValueTicks tempTicks = valueTicks(static_cast<std::int64_t>(std::floor(y.low)),
                                          static_cast<std::int64_t>(std::ceil(y.high)), ticksForHeight(kSweepPlotHeight));
  const ValueScale scale(tempTicks, 1, kSweepTop, kSweepPlotHeight);
  std::string out;
  char buffer[256];
  std::snprintf(buffer, sizeof buffer,
                "<svg class=\"sweep\" viewBox=\"0 0 %d %d\" width=\"%d\" height=\"%d\" "
                "style=\"width:100%%;max-width:%dpx;height:auto;break-inside:avoid\">",
                kSweepWidth, kSweepHeight, kSweepWidth, kSweepHeight, kSweepWidth);
  out += buffer;
  out += "<text x=\"2\" y=\"13\" class=\"title\">Sweep " + std::to_string(index + 1) + ", " +
         (s.leaner ? "leaner " : "richer ") + times.start + kDash + times.end + ", grade " + std::string(1, s.grade) +
         ": EGT (" + htmlEscape(degrees(f.temperatureUnit)) + ") against fuel flow</text>";
  double legendX = 2;
  for (const analysis::CylinderPeak& c : s.cylinders) {
    std::snprintf(buffer, sizeof buffer, "<path class=\"key\"%s d=\"M%.0f 26h16\"/><text x=\"%.0f\" y=\"29.5\">%s</text>",
                  strokeAttributes(styleOfChannel(series, c.channel)).c_str(), legendX, legendX + 19,
                  htmlEscape(c.channel).c_str());
    out += buffer;
    // Room for the key and its gaps, plus about 7 for each letter: a name of two letters moves the
    // next one on by 42.
    legendX += 28 + 7.0 * static_cast<double>(c.channel.size());
  }
  std::snprintf(buffer, sizeof buffer, "<rect class=\"plot\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/>", kSweepLeft,
                kSweepTop, kSweepPlotWidth, kSweepPlotHeight);
  out += buffer;
  out += valueAxisSvg(tempTicks, 1, scale, kSweepLeft, kSweepPlotWidth);
  out += fuelFlowAxis(fuelTicks, x, f.fuelFlowUnit);
  const std::size_t samples = s.last - s.first + 1;
  // Rounded up, so the number of dots stays within the limit: 400 samples give a step of 3 and 134
  // dots.
  const std::size_t every = std::max<std::size_t>(1, (samples + kMostDots - 1) / kMostDots);
  for (const analysis::CylinderPeak& c : s.cylinders) {
    const ChannelSeries* ch = series.find(c.channel);
    if (ch == nullptr) continue;
    const LineStyle style = styleOfChannel(series, c.channel);
    // The samples as dots: a round cap on a path of no length each.
    std::snprintf(buffer, sizeof buffer, "<path fill=\"none\" stroke=\"%s\" stroke-width=\"3\" stroke-linecap=\"round\" d=\"",
                  style.colour);
    out += buffer;
    for (std::size_t k = 0; k < samples; k += every) {
      // s.fuelFlow counts from the leg's start while the channel's values count from the flight's,
      // hence s.first in one index and not in the other.
      const std::int32_t raw = ch->values[s.first + k];
      // A dot needs both readings; a gap in either leaves it out.
      if (raw == kNA || !analysis::isAvailable(s.fuelFlow[k])) continue;
      std::snprintf(buffer, sizeof buffer, "M%.1f %.1fh0", xOf(x, s.fuelFlow[k]), scale.y(static_cast<double>(raw) / ch->divisor));
      out += buffer;
    }
    out += "\"/>";
    // Only a parabola that opens downward has a top to show. Written as a negated test it also
    // turns away a curvature that is not a number. The peak's circle below is skipped with the
    // curve.
    if (!(c.fit.a < 0) || c.fit.samples == 0) continue;
    // The fitted curve over the samples it was fitted to, and its peak.
    out += "<path class=\"line\"" + strokeAttributes(style) + " d=\"";
    for (int k = 0; k <= 24; ++k) {
      // The fit is a parabola in the distance from its centre, so c is the temperature at the
      // centre. 24 equal steps give 25 points: from 8 to 14, k = 12 lies at 11.
      const double ff = c.fit.from + (c.fit.to - c.fit.from) * k / 24.0, u = ff - c.fit.centre;
      std::snprintf(buffer, sizeof buffer, "%s%.1f %.1f", k ? "L" : "M", xOf(x, ff), scale.y(c.fit.c + c.fit.b * u + c.fit.a * u * u));
      out += buffer;
    }
    out += "\"/>";
    // An unbracketed fit keeps its curve but gets no circle, as its top is not reported as a peak.
    if (c.fit.bracketed) {
      std::snprintf(buffer, sizeof buffer,
                    "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4\" fill=\"#fff\" stroke=\"%s\" stroke-width=\"1.5\"><title>%s peak %s %s, %s</title></circle>",
                    xOf(x, c.fit.fuelFlow), scale.y(c.fit.temperature), style.colour, htmlEscape(c.channel).c_str(),
                    number(c.fit.fuelFlow, 2).c_str(), htmlEscape(f.fuelFlowUnit).c_str(), number(c.fit.temperature, 0).c_str());
      out += buffer;
    }
  }
  return out + "</svg>\n";
}

// The cylinders in the order they peak when leaning (the richest first),
// each with its distance from the first; those without a peak last.
std::string peakTable(const analysis::Sweep& s, const FlightSweeps& f) {
  std::vector<const analysis::CylinderPeak*> order;
  for (const analysis::CylinderPeak& c : s.cylinders) order.push_back(&c);
  std::stable_sort(order.begin(), order.end(), [](const analysis::CylinderPeak* a, const analysis::CylinderPeak* b) {
    // Bracketed peaks go before the others. Two unbracketed ones compare as equal, so the stable
    // sort leaves them in the sweep's order.
    if (a->fit.bracketed != b->fit.bracketed) return a->fit.bracketed;
    return a->fit.bracketed && a->fit.fuelFlow > b->fit.fuelFlow;
  });
  const std::string unit = htmlEscape(f.fuelFlowUnit);
  std::string out = "<table><tr><th>Cylinder</th><th>Peak fuel flow (" + unit + ")</th><th>Peak EGT (" +
                    htmlEscape(degrees(f.temperatureUnit)) + ")</th><th>From the first (" + unit + ")</th></tr>";
  // After the sort the front has the highest peak flow. If even the front is not bracketed, none
  // is, and the 0 goes unused because those rows print no distance.
  const double first = order.empty() || !order.front()->fit.bracketed ? 0 : order.front()->fit.fuelFlow;
  for (const analysis::CylinderPeak* c : order) {
    out += "<tr><td>" + htmlEscape(c->channel) + "</td>";
    if (!c->fit.bracketed) {
      out += "<td colspan=\"3\">not bracketed by the leg</td></tr>";
      continue;
    }
    // The distance is the first's flow less this one's, so it is 0 or more: peaks at 13.10 and
    // 12.70 show 0.00 and 0.40.
    out += "<td>" + number(c->fit.fuelFlow, 2) + " &plusmn; " + number(c->fit.standardError, 2) + "</td><td>" +
           number(c->fit.temperature, 0) + "</td><td>" + number(first - c->fit.fuelFlow, 2) + "</td></tr>";
  }
  return out + "</table>\n";
}

}  // namespace

// A flight without sweeps gets no section at all, even when legs were refused; those are written
// by sweepsJson.
std::string sweepSectionHtml(const FlightSweeps& f, const FlightSeries& series) {
  const analysis::SweepAnalysis& a = f.analysis;
  if (a.sweeps.empty()) return "";
  std::string out = "<div class=\"sweeps\">\n";
  const std::string unit = htmlEscape(f.fuelFlowUnit);
  // Pointers, so that the three optional spreads are looked at in place. All three are tried
  // whatever the aircraft, since an engine with neither spread nor sweeps adds an empty string.
  const std::pair<analysis::Engine, const std::optional<analysis::FlightSpread>*> engines[] = {
      {analysis::Engine::None, &a.single}, {analysis::Engine::Left, &a.left}, {analysis::Engine::Right, &a.right}};
  for (const auto& [engine, figure] : engines) {
    out += *figure ? spreadSentence(**figure, engine, unit) : noSpreadSentence(a, engine);
  }
  for (std::size_t i = 0; i < a.sweeps.size(); ++i) {
    out += "<figure style=\"margin:.5em 0;break-inside:avoid\">" + sweepChart(a.sweeps[i], i, f.sweepTimes[i], series, f) +
           peakTable(a.sweeps[i], f) + "</figure>\n";
  }
  return out + "</div>\n";
}

}  // namespace torvix::report
