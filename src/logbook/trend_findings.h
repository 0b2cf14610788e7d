#pragma once
// What the trends of one aircraft show: a cylinder above its file's CHT
// limit in the last 5 flights; a cylinder running hotter or cooler against
// the others than before, the oil pressure sinking (the last 5 flights, by
// date, against all earlier ones, once at least 10 are stored).
#include <string>
#include <vector>

#include "logbook/logbook_store.h"

namespace torvix::logbook {

inline constexpr std::size_t kRecentFlights = 5;
inline constexpr std::size_t kFlightsForFindings = 10;

struct Finding {
  std::string channel;  // "C3", "LE2", "OILP"
  std::string kind;     // "cht_over_limit", "cht_rise", "egt_change", "oil_pressure_drop"
  std::string words;    // "oil pressure 62 psi in the last 5 flights against 76 psi before (...)"
  // Recent median minus earlier median, in the flights' unit; over a
  // limit: the most by which a flight passed it.
  double change = 0;
  std::vector<const TrendFlight*> flights;  // the recent flights that show it
};

// `flights`: one aircraft's, in date order.
std::vector<Finding> findTrends(const std::vector<TrendFlight>& flights);

// The words of how findings are made, for the page.
std::string howFindingsAreMade();

// "No findings.", and with fewer than kFlightsForFindings flights how many
// the trends need and how many are stored.
std::string noFindingsText(std::size_t flights);

}  // namespace torvix::logbook
