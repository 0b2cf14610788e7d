#pragma once
// The trend page of one aircraft (self-contained, in the report's style and
// colours) and its JSON: every figure per flight and the findings.
#include <string>
#include <vector>

#include "logbook/logbook_store.h"
#include "logbook/trend_findings.h"

namespace torvix::logbook {

// `flights`: one aircraft's, in date order; `findings` of them.
std::string trendsHtml(const std::string& aircraft, const std::vector<TrendFlight>& flights,
                       const std::vector<Finding>& findings);
std::string trendsJson(const std::string& aircraft, const std::vector<TrendFlight>& flights,
                       const std::vector<Finding>& findings);

// "N4417T-trends": letters, digits, "-" and "_" kept, anything else "_";
// flights without an aircraft number give "no-aircraft-trends".
std::string trendsBaseName(const std::string& aircraft);

}  // namespace torvix::logbook
