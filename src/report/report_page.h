#pragma once
// The whole report of one data file: a self-contained HTML page (styles,
// script and charts inline, a Content-Security-Policy that loads nothing),
// and the JSON summary for scripts.
#include <cstdint>
#include <string>

#include "report/report_model.h"

namespace torvix::report {

std::string reportHtml(const ReportData& data);
std::string reportJson(const ReportData& data);

// Days since 1 January 1970 of a flight's date.
std::int64_t flightDay(unsigned month, unsigned day, unsigned year);

}  // namespace torvix::report
