/*
 * Formats one stored flight as a line of seven tab-separated fields, with no line end of its own.
 */
#include "logbook/logbook_list.h"

#include "output/text_formats.h"
#include "report/report_words.h"

namespace torvix::logbook {

std::string listLine(const ListedFlight& flight) {
  const FlightFacts& f = flight.facts;
  // The parentheses are needed: + binds tighter than the conditional.
  return (flight.aircraft.empty() ? "-" : flight.aircraft) + "\t" + std::to_string(f.flightNumber) + "\t" +
         isoDate(f.year, f.month, f.day) + "\t" + formatClockTime(f.hour, f.minute, f.second) + "\t" +
         report::durationClock(f.seconds) + "\t" + std::to_string(f.rows) + "\t" + flight.sourceFile;
}

}  // namespace torvix::logbook
