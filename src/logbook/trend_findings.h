#pragma once
// What the trends of one aircraft show: a cylinder running hotter or cooler
// against the others than before, the oil pressure sinking. The last 5
// flights (by date) against all earlier ones, once at least 10 are stored.
#include <string>
#include <vector>

#include "logbook/logbook_store.h"

namespace torvix::logbook {

inline constexpr std::size_t kRecentFlights = 5;
inline constexpr std::size_t kFlightsForFindings = 10;

struct Finding {
  std::string channel;  // "C3", "LE2", "OILP"
  std::string kind;     // "cht_rise", "egt_change", "oil_pressure_drop"
  std::string words;    // "C3 runs 24 °F hotter against the other cylinders than before (...)"
  double change = 0;    // recent median minus earlier median, in the flights' unit
  std::vector<const TrendFlight*> flights;  // the recent flights that show it
};

// `flights`: one aircraft's, in date order.
std::vector<Finding> findTrends(const std::vector<TrendFlight>& flights);

// The words of how findings are made, for the page.
std::string howFindingsAreMade();

}  // namespace torvix::logbook
