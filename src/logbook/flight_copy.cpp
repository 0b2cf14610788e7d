/*
 * Pure helpers that cut the identifying header from a flight's bytes, rank two copies and turn
 * dates with two-digit years into text or a number.
 */
#include "logbook/flight_copy.h"

#include <cstdio>

#include "decoder/flight_heading.h"

namespace torvix::logbook {

std::string flightHeaderOf(const std::string& bytes) { return bytes.substr(0, kFlightHeaderSize); }

bool isCleanerCopy(const CopyQuality& candidate, const CopyQuality& kept) {
  // The record counts decide only when both flags agree: a whole copy with 5 bad records still
  // beats a cut one with 0.
  if (candidate.cutShort != kept.cutShort) return !candidate.cutShort;
  return candidate.badRecords < kept.badRecords;
}

std::string isoDate(std::uint8_t year, std::uint8_t month, std::uint8_t day) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", fullYear(year), unsigned{month}, unsigned{day});
  return text;
}

std::int64_t dateKey(std::uint8_t year, std::uint8_t month, std::uint8_t day) {
  return std::int64_t{fullYear(year)} * 10000 + month * 100 + day;
}

}  // namespace torvix::logbook
