#pragma once
// `torvix-log list`: a stored flight as one tab-separated line a script can
// split: tabs, line ends, control bytes and backslashes in stored text
// escaped (\t, \n, \r, \x1b, \\), the text as UTF-8 as the report writes it.
#include <string>
#include <string_view>
#include <vector>

#include "logbook/logbook_store.h"

namespace torvix::logbook {

// Code page 437 text from a data file, escaped and as UTF-8.
std::string listText(std::string_view cp437);
// A file's name (UTF-8 when it is, else code page 437), escaped.
std::string listName(std::string_view name);

// The kinds of the findings, each once, in the order of their first finding.
std::vector<std::string> findingKinds(const std::vector<report::StoryFinding>& findings);

// aircraft (empty for none), flight number, date, start, duration, rows,
// the data file of the copy kept, the kinds of its findings ("high_cht,probe";
// empty for none).
std::string listLine(const ListedFlight& flight);

// Why a filter found nothing: "no flights of N999 in the logbook; it holds
// N123AB, N77LB" (at most ten numbers, then how many more).
std::string noFlightsText(const FlightFilter& filter, const std::vector<std::string>& storedAircraft);

}  // namespace torvix::logbook
