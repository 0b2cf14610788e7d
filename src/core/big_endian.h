#pragma once
// Binary values in flight data are big-endian 16-bit words.
#include <cstddef>
#include <cstdint>

namespace torvix {

// The word whose high byte is bytes[offset].
template <typename Bytes>
constexpr std::uint16_t readBigEndianWord(const Bytes& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>((std::uint16_t{static_cast<std::uint8_t>(bytes[offset])} << 8) |
                                    static_cast<std::uint8_t>(bytes[offset + 1]));
}

}  // namespace torvix
