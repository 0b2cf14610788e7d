#pragma once
// The trend page of one aircraft (self-contained, in the report's style and
// colours) and its JSON: every figure per flight and the findings.
#include <cstddef>
#include <string>
#include <vector>

#include "logbook/logbook_store.h"
#include "logbook/trend_findings.h"

namespace torvix::logbook {

// The flights' stories the page carries at most, in bytes: with the rest of
// the table, a page of 10 000 flights that all have findings stays within
// 5 MB. The newest flights' stories are the ones kept; every story stays in
// the logbook.
inline constexpr std::size_t kStoryBytesOnPage = 2'800'000;

// `flights`: one aircraft's, in date order; `findings` of them.
std::string trendsHtml(const std::string& aircraft, const std::vector<TrendFlight>& flights,
                       const std::vector<Finding>& findings, std::size_t storyBudget = kStoryBytesOnPage);
std::string trendsJson(const std::string& aircraft, const std::vector<TrendFlight>& flights,
                       const std::vector<Finding>& findings);

// "N4417T-trends": letters, digits, "-" and "_" kept. A number with any
// other byte, or longer than kLongestNameKept, has those bytes as "_" (the
// rest left out), then "+" and the first 8 hex digits of the SHA-256 of its
// exact bytes: "N1_A+3f2a01bc-trends". Flights without an aircraft number
// give a name that has no number's form.
inline constexpr std::size_t kLongestNameKept = 64;
inline constexpr const char* kNoAircraftBaseName = "+no-aircraft-trends";
std::string trendsBaseName(const std::string& aircraft);

}  // namespace torvix::logbook
