#pragma once
// Small hand-built data file pieces: header lines with their checksum,
// flight headers and data records.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace torvix::testing {

inline std::uint8_t xorOf(std::string_view bytes) {
  std::uint8_t x = 0;
  for (char c : bytes) x ^= static_cast<std::uint8_t>(c);
  return x;
}

// "$" + body + "*" + two upper-case hex digits + CR LF.
inline std::string headerLine(std::string_view body) {
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", xorOf(body));
  return "$" + std::string(body) + "*" + digits + "\r\n";
}

// Fifteen flight header bytes with a good checksum (or `checksumXor` off).
inline std::string flightHeaderBytes(std::uint16_t flightNumber, std::uint32_t channelFlags,
                                     std::uint16_t date = 0x250F, std::uint16_t time = 0x5A1D,
                                     std::uint8_t unitFlags = 0, std::uint16_t interval = 6,
                                     std::uint8_t checksumXor = 0) {
  std::string b;
  auto word = [&b](std::uint16_t w) {
    b += static_cast<char>(w >> 8);
    b += static_cast<char>(w & 0xFF);
  };
  word(flightNumber);
  word(static_cast<std::uint16_t>(channelFlags & 0xFFFF));
  word(static_cast<std::uint16_t>(channelFlags >> 16));
  b += '\0';
  b += static_cast<char>(unitFlags);
  word(interval);
  word(date);
  word(time);
  b += static_cast<char>(xorOf(b) ^ checksumXor);
  return b;
}

// A data record: flags, copy, repeat count, the masks and signs its flags
// call for, the value bytes, and a checksum byte (good unless `checksumXor`).
inline std::string recordBytes(std::uint8_t flags, std::uint8_t copy, std::uint8_t repeat,
                               std::vector<std::uint8_t> masks, std::vector<std::uint8_t> signs,
                               std::vector<std::uint8_t> values, std::uint8_t checksumXor = 0) {
  std::string r{static_cast<char>(flags), static_cast<char>(copy), static_cast<char>(repeat)};
  for (std::uint8_t m : masks) r += static_cast<char>(m);
  for (std::uint8_t s : signs) r += static_cast<char>(s);
  for (std::uint8_t v : values) r += static_cast<char>(v);
  r += static_cast<char>(xorOf(r) ^ checksumXor);
  return r;
}

}  // namespace torvix::testing
