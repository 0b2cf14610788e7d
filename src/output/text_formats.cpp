/*
 * Builds the date, time, number and hours texts as strings. The number and hours functions let a
 * char* writer fill a local array and make the string from its start and the end the writer
 * returns, so no terminator is needed. Dates and clock times share one fixed layout of three digit
 * pairs.
 */
#include "output/text_formats.h"

#include <charconv>


namespace torvix {

std::string plainNumberText(std::int64_t n) {
  char buffer[kMaxNumberText];
  return std::string(buffer, putNumberText(buffer, n));
}

std::string tenthsText(std::int64_t tenths) {
  // After a minus sign putTenthsText gives to_chars an end at buffer + 22, which must still lie
  // inside the array.
  char buffer[kMaxNumberText + 2];
  return std::string(buffer, putTenthsText(buffer, tenths));
}

namespace {
std::string threeParts(unsigned a, unsigned b, unsigned c, char separator) {
  // Filled with separators first; the pairs then overwrite all but positions 2 and 5.
  std::string text(8, separator);
  putTwoDigits(&text[0], a);
  putTwoDigits(&text[3], b);
  putTwoDigits(&text[6], c);
  return text;
}
}  // namespace

std::string formatDate(unsigned month, unsigned day, unsigned year) { return threeParts(month, day, year, '/'); }

std::string formatClockTime(unsigned hour, unsigned minute, unsigned second) {
  return threeParts(hour, minute, second, ':');
}

char* putHoursText(char* out, std::int64_t seconds, HoursPicture picture) {
  // Hundredths of an hour are seconds / 36; rounding the exact quotient
  // keeps ties such as 0.125 and 0.495 hours away from zero, which binary
  // floating point would not.
  const bool negative = seconds < 0;
  const std::uint64_t magnitude =
      negative ? std::uint64_t{0} - static_cast<std::uint64_t>(seconds) : static_cast<std::uint64_t>(seconds);
  // 450 seconds are 12 hundredths with 18 left over, so 13: "0.13", padded to "  0.13" in the
  // Duration picture.
  const std::uint64_t hundredths = magnitude / 36 + (magnitude % 36 >= 18 ? 1 : 0);
  char digits[32];
  char* p = digits;
  if (negative) *p++ = '-';
  p = std::to_chars(p, digits + sizeof digits, hundredths / 100).ptr;
  *p++ = '.';
  putTwoDigits(p, static_cast<unsigned>(hundredths % 100));
  p += 2;
  const auto length = static_cast<std::size_t>(p - digits);
  const auto width = static_cast<std::size_t>(picture);
  // A text as long as the picture or longer gets no blanks and is written in full.
  for (std::size_t n = length; n < width; ++n) *out++ = ' ';
  for (const char* d = digits; d != p; ++d) *out++ = *d;
  return out;
}

std::string hoursText(std::int64_t seconds, HoursPicture picture) {
  char text[kMaxHoursText];
  return std::string(text, putHoursText(text, seconds, picture));
}

std::string durationText(std::int64_t seconds) { return hoursText(seconds, HoursPicture::Duration) + " Hours"; }

}  // namespace torvix
