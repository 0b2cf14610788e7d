#pragma once
// The texts the decoder writes into its files and onto the screen: dates,
// clock times, the CSV number text and flight hours. The char* forms write
// into a caller's buffer and return the end, so the row writer formats
// without allocating.
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace torvix {

// "00" to "99", two characters each: digits are written a pair at a time.
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (unsigned n = 0; n < 100; ++n) {
    pairs[2 * n] = static_cast<char>('0' + n / 10);
    pairs[2 * n + 1] = static_cast<char>('0' + n % 10);
  }
  return pairs;
}();

// The last two decimal digits of n, with a leading zero.
inline void putTwoDigits(char* out, unsigned n) {
  const char* pair = &kDigitPairs[2 * (n % 100)];
  out[0] = pair[0];
  out[1] = pair[1];
}

// The digits of m, below 10 000, without leading zeros.
inline char* putSmallNumber(char* out, unsigned m) {
  if (m < 10) {
    *out = static_cast<char>('0' + m);
    return out + 1;
  }
  if (m < 100) {
    putTwoDigits(out, m);
    return out + 2;
  }
  if (m < 1000) {
    *out = static_cast<char>('0' + m / 100);
    putTwoDigits(out + 1, m);
    return out + 3;
  }
  putTwoDigits(out, m / 100);
  putTwoDigits(out + 2, m);
  return out + 4;
}

// Longest number text: "-9223372036854775808" or its tenths form.
inline constexpr std::size_t kMaxNumberText = 21;

// Number text of a whole number: digits, a hyphen-minus directly before a
// negative one, no blanks. Writes at most kMaxNumberText characters.
// Inline: the row writer calls it for nearly every cell.
inline char* putNumberText(char* out, std::int64_t n) {
  // Channel values are nearly always below 10 000: digit pairs for those.
  if (n > -10000 && n < 10000) {
    if (n < 0) *out++ = '-';
    return putSmallNumber(out, static_cast<unsigned>(n < 0 ? -n : n));
  }
  return std::to_chars(out, out + kMaxNumberText, n).ptr;
}
// Number text of a value held in tenths: 126 -> "12.6", 5 -> ".5",
// -3 -> "-.3", 120 -> "12", 0 -> "0". Integer arithmetic only. Inline for
// the row writer, as putNumberText.
inline char* putTenthsText(char* out, std::int64_t tenths) {
  // Magnitude in unsigned arithmetic, so the most negative value is safe.
  const bool negative = tenths < 0;
  const std::uint64_t magnitude =
      negative ? std::uint64_t{0} - static_cast<std::uint64_t>(tenths) : static_cast<std::uint64_t>(tenths);
  const std::uint64_t whole = magnitude / 10;
  const unsigned fraction = static_cast<unsigned>(magnitude % 10);
  if (magnitude == 0) {
    *out++ = '0';
    return out;
  }
  if (negative) *out++ = '-';
  if (whole >= 10000) {
    out = std::to_chars(out, out + kMaxNumberText, whole).ptr;
  } else if (whole != 0) {
    out = putSmallNumber(out, static_cast<unsigned>(whole));
  }
  if (fraction != 0) {
    *out++ = '.';
    *out++ = static_cast<char>('0' + fraction);
  }
  return out;
}


// The fuel-flow unit's name by the header's unit code, or "" for a code
// without one. The screen, the CSV heading and the report all name the
// unit from this table.
inline constexpr std::array<std::string_view, 4> kFuelUnitNames = {"GPH", "LPH", "PPH", "KPH"};
constexpr std::string_view fuelUnitName(std::uint8_t fuelUnitCode) {
  return fuelUnitCode < kFuelUnitNames.size() ? kFuelUnitNames[fuelUnitCode] : std::string_view{};
}

// The same texts as strings: digits only, no blanks around them.
std::string plainNumberText(std::int64_t n);
std::string tenthsText(std::int64_t tenths);

// "MM/DD/YY": each part its last two digits with a leading zero.
std::string formatDate(unsigned month, unsigned day, unsigned year);
// "HH:MM:SS" in the same way.
std::string formatClockTime(unsigned hour, unsigned minute, unsigned second);
// The same 8 characters written into out. Inline: the row writer calls it
// for every row.
inline void putClockTime(char* out, unsigned hour, unsigned minute, unsigned second) {
  putTwoDigits(out, hour);
  out[2] = ':';
  putTwoDigits(out + 3, minute);
  out[5] = ':';
  putTwoDigits(out + 6, second);
}

// The pictures of an hours figure: "##.##" for the progress line, "###.##"
// for the duration in the CSV heading and the summary.
enum class HoursPicture : int { Progress = 5, Duration = 6 };

// `seconds` / 3600 hours rounded to two decimals, halves away from zero,
// right-aligned in the picture's width (wider when it does not fit). A
// negative value keeps its minus sign, even when it rounds to "-0.00".
std::string hoursText(std::int64_t seconds, HoursPicture picture);
// The same text written into out, at most kMaxHoursText characters.
inline constexpr std::size_t kMaxHoursText = 32;
char* putHoursText(char* out, std::int64_t seconds, HoursPicture picture);

// The flight time of `rows` rows: interval x (rows - 1) seconds, signed,
// so a flight without rows gives minus one interval.
constexpr std::int64_t flightSeconds(std::uint16_t intervalSeconds, std::uint32_t rows) {
  return std::int64_t{intervalSeconds} * (static_cast<std::int64_t>(rows) - 1);
}
// The duration as the heading and the summary carry it: "###.##" + " Hours".
std::string durationText(std::int64_t seconds);

}  // namespace torvix
