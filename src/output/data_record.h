#pragma once
// One compressed data record of a flight, as the framing reads it: which
// channels changed (value masks), which changes are negative (sign masks),
// the value bytes, and the row repeats before it.
#include <array>
#include <cstdint>

namespace torvix {

struct DataRecord {
  std::uint8_t decodeFlags = 0;
  std::uint8_t decodeFlagsCopy = 0;
  std::uint8_t repeatCount = 0;
  std::array<std::uint8_t, 8> valueMasks{};
  std::array<std::uint8_t, 6> signMasks{};
  std::array<std::uint8_t, 64> valueBytes{};
  std::uint8_t valueByteCount = 0;
  std::uint8_t checksum = 0;  // XOR of all the record's bytes: 0 when good
};

}  // namespace torvix
