#include "report/alarm_limits.h"
#include "report/report_page.h"
#include "report/report_text.h"
#include "output/text_formats.h"

namespace torvix::report {

namespace {

std::string optionalValue(const std::optional<std::int32_t>& v, int divisor) {
  return v ? valueText(*v, divisor) : "null";
}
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

std::string alarmsJson(const FlightReport& f) {
  std::string out = "[";
  for (std::size_t i = 0; i < f.alarms.size(); ++i) {
    const Alarm& a = f.alarms[i];
    int divisor = 1;
    for (const ChannelExtremes& e : f.extremes) {
      if (e.label == a.channel) divisor = e.divisor;
    }
    if (i) out += ", ";
    out += "{\"channel\": " + jsonString(a.channel) + ", \"limit\": " + jsonString(a.limit) +
           ", \"start\": " + jsonString(a.startTime) +
           ", \"seconds\": " + plainNumberText(static_cast<std::int64_t>(a.rows) * f.flight.intervalSeconds) +
           ", \"extreme\": " + optionalValue(a.extreme, divisor) +
           ", \"at\": " + optionalTime(a.extreme.has_value(), a.extremeTime) + "}";
  }
  return out + "]";
}

}  // namespace

std::string reportJson(const ReportData& data) {
  std::string out = "{\"aircraft\": " + jsonString(fileText(data.unitId)) + ", \"model\": " +
                    jsonString(fileText(data.modelText)) + ", \"version\": " + jsonString(fileText(data.versionText)) +
                    ",\n \"limits\": {";
  for (std::size_t i = 0; i < data.limits.size(); ++i) {
    if (i) out += ", ";
    out += jsonString(kLimitNames[i]) + ": {\"value\": " + plainNumberText(data.limits[i].value) +
           ", \"source\": " + jsonString(sourceText(data.limits[i].source)) + "}";
  }
  out += "},\n \"flights\": [";
  for (std::size_t i = 0; i < data.flights.size(); ++i) {
    const FlightReport& f = data.flights[i];
    const FlightTableRow& t = f.flight;
    if (i) out += ",\n  ";
    out += "{\"number\": " + plainNumberText(t.flightNumber) + ", \"date\": " +
           jsonString(formatDate(t.month, t.day, t.year)) + ", \"start\": " +
           jsonString(formatClockTime(t.hour, t.minute, t.second)) + ", \"interval\": " +
           plainNumberText(t.intervalSeconds) + ", \"seconds\": " + plainNumberText(f.seconds) +
           ",\n   \"extremes\": " + extremesJson(f) + ",\n   \"alarms\": " + alarmsJson(f) + "}";
  }
  out += "]}\n";
  return out;
}

}  // namespace torvix::report
