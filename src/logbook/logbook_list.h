#pragma once
// `torvix-log list`: a stored flight as one tab-separated line.
#include <string>

#include "logbook/logbook_store.h"

namespace torvix::logbook {

// aircraft ("-" for none), flight number, date, start, duration, rows, the
// data file of the copy kept.
std::string listLine(const ListedFlight& flight);

}  // namespace torvix::logbook
