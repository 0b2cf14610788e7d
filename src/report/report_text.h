#pragma once
// Texts of the report: data-file text into UTF-8, escaping for HTML and
// JSON, and values as the CSV shows them written as JSON numbers.
#include <cstdint>
#include <string>
#include <string_view>

namespace torvix::report {

// Code page 437 bytes of the data file as UTF-8.
std::string fileText(std::string_view cp437);
// A file name: kept when it is UTF-8 already, else read as code page 437.
std::string nameText(std::string_view name);
// &, <, >, " and ' as entities.
std::string htmlEscape(std::string_view utf8);
// A JSON string literal, quotes included; <, > and & as \u escapes so the
// text can sit inside a script element.
std::string jsonString(std::string_view utf8);
// A raw value divided by `divisor` (1 or 10) with the CSV's precision:
// "12.6", "14.0", "0.5", "-0.3", "240".
std::string valueText(std::int64_t raw, int divisor);
// Fuel used, to a tenth as the flights table shows it: "12.3".
std::string fuelText(double fuel);

}  // namespace torvix::report
