/*
 * Builds the text of the list command: one tab-separated line per stored flight, and the message
 * for a filter that matched nothing. Stored text takes one of two paths, code page 437 bytes
 * through listText and file names through listName, which converts the whole name before escaping
 * it. Both paths rely on escapeOf, so a tab or line end inside stored text cannot split a field or
 * a line. The functions keep no state between calls.
 */
#include "logbook/logbook_list.h"

#include <algorithm>
#include <cstdio>

#include "logbook/flight_copy.h"
#include "output/text_formats.h"
#include "report/report_text.h"
#include "report/report_words.h"

namespace torvix::logbook {

namespace {

// The escape of an ASCII byte the list must not write as it is; empty for
// one it writes.
std::string escapeOf(unsigned char byte) {
  switch (byte) {
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\r': return "\\r";
    // Escaping the backslash itself lets a reader tell a stored tab from a stored backslash
    // followed by a "t".
    case '\\': return "\\\\";
    default: break;
  }
  if (byte >= 0x20 && byte != 0x7f) return "";
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02x", static_cast<unsigned>(byte));
  return text;
}

// UTF-8 with its ASCII control bytes and backslashes escaped.
std::string escapedUtf8(std::string_view utf8) {
  std::string out;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    const std::string escape = byte < 0x80 ? escapeOf(byte) : "";
    out += escape.empty() ? std::string(1, c) : escape;
  }
  return out;
}

// A date key (20240105) as the --from and --to options write it.
std::string dateOfKey(std::int64_t key) {
  char text[16];
  // For 20240105 the divisions give 2024, then 202401 % 100 = 1, then 5, padded to 2024-01-05.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(key / 10000), static_cast<int>(key / 100 % 100),
                static_cast<int>(key % 100));
  return text;
}

std::string aircraftShown(const std::string& aircraft) {
  return aircraft.empty() ? "flights without an aircraft number" : listText(aircraft);
}

constexpr std::size_t kAircraftNamed = 10;

}  // namespace

std::string listText(std::string_view cp437) {
  std::string out;
  for (const char c : cp437) {
    const std::string escape = escapeOf(static_cast<unsigned char>(c));
    out += escape.empty() ? report::fileText(std::string_view(&c, 1)) : escape;
  }
  return out;
}

std::string listName(std::string_view name) {
  return escapedUtf8(report::nameText(name));
}

std::vector<std::string> findingKinds(const std::vector<report::StoryFinding>& findings) {
  std::vector<std::string> kinds;
  for (const report::StoryFinding& finding : findings) {
    if (std::find(kinds.begin(), kinds.end(), finding.kind) == kinds.end()) kinds.push_back(finding.kind);
  }
  return kinds;
}

std::string listLine(const ListedFlight& flight) {
  const FlightFacts& f = flight.facts;
  std::string kinds;
  // The comma goes in only once kinds holds text; with no findings the line still ends in its last
  // tab, so it keeps eight fields.
  for (const std::string& kind : findingKinds(flight.findings)) kinds += (kinds.empty() ? "" : ",") + listText(kind);
  return listText(flight.aircraft) + "\t" + std::to_string(f.flightNumber) + "\t" + isoDate(f.year, f.month, f.day) +
         "\t" + formatClockTime(f.hour, f.minute, f.second) + "\t" + report::durationClock(f.seconds) + "\t" +
         std::to_string(f.rows) + "\t" + listName(flight.sourceFile) + "\t" + kinds;
}

std::string noFlightsText(const FlightFilter& filter, const std::vector<std::string>& storedAircraft) {
  std::string text = "no flights";
  if (filter.aircraft) {
    // A filter set to an empty string asks for flights without a number, while an unset one adds
    // no words.
    text += filter.aircraft->empty() ? " without an aircraft number" : " of " + listText(*filter.aircraft);
  }
  if (filter.fromDate) text += " from " + dateOfKey(*filter.fromDate);
  if (filter.toDate) text += " up to " + dateOfKey(*filter.toDate);
  text += " in the logbook; it holds ";
  if (storedAircraft.empty()) return text + "none";
  for (std::size_t i = 0; i < storedAircraft.size() && i < kAircraftNamed; ++i) {
    text += (i == 0 ? "" : ", ") + aircraftShown(storedAircraft[i]);
  }
  // With 12 stored aircraft, ten are named and the text ends in "and 2 more".
  if (storedAircraft.size() > kAircraftNamed) {
    text += " and " + std::to_string(storedAircraft.size() - kAircraftNamed) + " more";
  }
  return text;
}

}  // namespace torvix::logbook
