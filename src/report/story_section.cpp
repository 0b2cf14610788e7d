/*
 * Turns the analysis of one flight into the forms the report keeps and prints. storyOfFlight runs
 * analysis::storyOf on the sweeps already worked out and on the thresholds from findingLimitsOf,
 * then fills a FlightStoryReport with clock texts in place of row numbers and with a ready piece
 * of JSON. storyHtml and storyText work later from that stored result, not from the rows. Row
 * numbers in the analysis index series.clock, so the series must be the one the input was built
 * from.
 */
#include "report/story_section.h"

#include "analysis/story.h"
#include "output/text_formats.h"
#include "report/report_text.h"
#include "report/sweep_section.h"

namespace torvix::report {

namespace {

using analysis::FindingLimits;

// The clock is packed with the hour above bit 16, the minute in bits 8 to 15 and the second in the
// low byte: 0x0A3302 is 10:51:02. The row must exist, as nothing is checked here.
std::string clockText(const FlightSeries& series, std::size_t row) {
  const std::uint32_t c = series.clock[row];
  return formatClockTime(c >> 16, c >> 8 & 0xFF, c & 0xFF);
}

// Gives two keys without braces, so that callers can set them among an object's other keys.
std::string spanJson(const FlightSeries& series, std::size_t first, std::size_t last) {
  return "\"start\": " + jsonString(clockText(series, first)) + ", \"end\": " + jsonString(clockText(series, last));
}

// An absent figure becomes null, which keeps it apart from a measured 0.0.
std::string optionalFuel(const std::optional<double>& v) { return v ? decimalText(*v, 1) : "null"; }

std::string phasesJson(const analysis::FlightPhases& phases, const FlightSeries& series) {
  std::string out = "[";
  for (std::size_t i = 0; i < phases.spans.size(); ++i) {
    const analysis::PhaseSpan& p = phases.spans[i];
    out += (i ? ", " : "") + std::string("{\"phase\": ") + jsonString(analysis::phaseName(p.phase)) + ", " +
           spanJson(series, p.first, p.last) + "}";
  }
  return out + "]";
}

std::string periodJson(const analysis::MagnetoPeriod& p, const FlightSeries& series) {
  std::string rises;
  for (std::size_t i = 0; i < p.rises.size(); ++i) {
    rises += (i ? ", " : "") + jsonString(p.rises[i].channel) + ": " + decimalText(p.rises[i].rise, 0);
  }
  return "{" + spanJson(series, p.first, p.last) + ", \"rises\": {" + rises + "}}";
}

std::string checksJson(const std::vector<analysis::MagnetoCheck>& checks, const FlightSeries& series) {
  std::string out = "[";
  for (std::size_t i = 0; i < checks.size(); ++i) {
    const analysis::MagnetoCheck& m = checks[i];
    // The std::string in the middle is needed: without it two character pointers would be added.
    // Both periods are written for each check, in their stored order.
    out += (i ? ",\n    " : "") + std::string("{") + spanJson(series, m.first(), m.last()) +
           ", \"verdict\": " + jsonString(analysis::magnetoVerdictName(m.verdict)) +
           ", \"timing\": " + (m.timing ? "true" : "false") +
           ", \"cylinder\": " + (m.cylinder.empty() ? "null" : jsonString(m.cylinder)) +
           ", \"mixture\": " + jsonString(analysis::mixtureName(m.mixture)) + ", \"periods\": [" +
           periodJson(m.periods[0], series) + ", " + periodJson(m.periods[1], series) + "]}";
  }
  return out + "]";
}

std::vector<StoryFinding> storyFindings(const std::vector<analysis::Finding>& findings, const FlightSeries& series) {
  std::vector<StoryFinding> out;
  for (const analysis::Finding& f : findings) {
    out.push_back({std::string(analysis::findingKindName(f.kind)), f.channel, clockText(series, f.first),
                   clockText(series, f.last), f.words});
  }
  return out;
}

std::vector<StoryMagnetoCheck> storyChecks(const std::vector<analysis::MagnetoCheck>& checks, const FlightSeries& series) {
  std::vector<StoryMagnetoCheck> out;
  for (const analysis::MagnetoCheck& m : checks) {
    out.push_back({clockText(series, m.first()), clockText(series, m.last()),
                   std::string(analysis::magnetoVerdictName(m.verdict)), m.cylinder, m.timing});
  }
  return out;
}

// For a temperature as a reading: 200 C gives 392 F.
double fahrenheitOf(double engineValue, bool celsius) { return celsius ? engineValue * 9 / 5 + 32 : engineValue; }
// For a difference or a rate, where the offset of 32 must stay out: a change of 30 C is 54 F, not
// 86.
double fahrenheitDegreesOf(double engineValue, bool celsius) { return celsius ? engineValue * 9 / 5 : engineValue; }

}  // namespace

std::string findingsJson(const std::vector<StoryFinding>& findings, const char* separator) {
  std::string out = "[";
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const StoryFinding& f = findings[i];
    out += (i ? separator : "") + std::string("{\"kind\": ") + jsonString(f.kind) +
           ", \"channel\": " + (f.channel.empty() ? "null" : jsonString(f.channel)) + ", \"start\": " +
           jsonString(f.start) + ", \"end\": " + jsonString(f.end) + ", \"words\": " + jsonString(f.words) + "}";
  }
  return out + "]";
}

// Later steps win over earlier ones. A limit of 0 in the file counts as unset and leaves the
// default standing.
FindingLimits findingLimitsOf(const ReportData& data, bool engineCelsius) {
  FindingLimits l;
  if (const std::uint32_t chi = data.limits[Chi].value; chi > 0) {
    // The file's limit can only lower the threshold: with a default of 400 F, 200 C (392 F) is
    // taken and 230 C (446 F) is not.
    l.highCht = std::min(l.highCht, fahrenheitOf(chi, engineCelsius));
  }
  if (const std::uint32_t cld = data.limits[Cld].value; cld > 0) l.shockCooling = fahrenheitDegreesOf(cld, engineCelsius);
  const FindingOverrides& o = data.findingOverrides;
  // An override replaces the value outright, so it may also raise it. A null convert marks
  // pressures and volts, which have no temperature unit.
  const auto take = [&](std::size_t i, double& into, double (*convert)(double, bool)) {
    if (o[i]) into = convert ? convert(*o[i], engineCelsius) : *o[i];
  };
  // The numbers are positions in FindingOverrides and must keep its order; readings and
  // differences take different conversions.
  take(0, l.highCht, fahrenheitOf);
  take(1, l.shockCooling, fahrenheitDegreesOf);
  take(2, l.preignition, fahrenheitDegreesOf);
  take(3, l.probeJump, fahrenheitDegreesOf);
  take(4, l.oilPressureLow, nullptr);
  take(5, l.oilPressureDrop, nullptr);
  take(6, l.voltsLow, nullptr);
  take(7, l.voltsHigh, nullptr);
  take(8, l.voltsFall, nullptr);
  take(9, l.outOfFamily, fahrenheitDegreesOf);
  return l;
}

FlightStoryReport storyOfFlight(const analysis::FlightInput& input, const FlightSeries& series, const ReportData& data,
                                const FlightSweeps& sweeps) {
  const analysis::FlightStory s =
      analysis::storyOf(input, sweeps.analysis, findingLimitsOf(data, input.engineCelsius));
  FlightStoryReport out;
  out.words = s.words;
  out.findings = storyFindings(s.findings, series);
  out.magnetoChecks = storyChecks(s.checks, series);
  // Begins with a comma, so it must follow a key already written in the flight's object.
  out.json = ",\n   \"phases\": " + phasesJson(s.phases, series) +
             ",\n   \"phases_estimated\": " + (s.phases.estimated ? "true" : "false") +
             ",\n   \"fuel_used\": " + optionalFuel(s.fuel.integrated) +
             ",\n   \"fuel_used_instrument\": " + optionalFuel(s.fuel.instrument) +
             ",\n   \"magneto_checks\": " + checksJson(s.checks, series) +
             ",\n   \"findings\": " + findingsJson(out.findings, ",\n    ") +
             ",\n   \"story\": " + jsonString(s.words);
  return out;
}

std::string storyHtml(const FlightStoryReport& story) {
  return "<p class=\"story\">" + htmlEscape(story.words) + "</p>\n";
}

std::string storyText(const ReportData& data, const FlightReport& flight) {
  const FlightTableRow& t = flight.flight;
  std::string out = nameText(data.sourceName) + " flight " + std::to_string(t.flightNumber) + " " +
                    formatDate(t.month, t.day, t.year) + " " + formatClockTime(t.hour, t.minute, t.second) + "\n" +
                    flight.story.words + "\n";
  for (const StoryFinding& f : flight.story.findings) {
    // The dash stands in for an empty channel, so that the start and end stay in the same columns.
    out += "finding " + f.kind + " " + (f.channel.empty() ? "-" : f.channel) + " " + f.start + " " + f.end + "\n";
  }
  return out;
}

}  // namespace torvix::report
