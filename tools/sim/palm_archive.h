#pragma once
// Palm handheld archives: arbitrary bytes, then the data file in slices of
// 4096 bytes, each followed by 8 bytes that do not belong to it; the last
// slice may be short and has nothing after it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace torvix::sim {

inline constexpr std::size_t kPalmSliceSize = 4096;
inline constexpr std::size_t kPalmGapSize = 8;

// 78 bytes that stand for the handheld's own database header.
std::vector<std::uint8_t> defaultPalmPrefix();

// Throws EncodeError when the prefix holds "$U,", where a conversion would
// take the data to begin.
std::vector<std::uint8_t> buildPalmArchive(const std::vector<std::uint8_t>& dataFile,
                                           const std::vector<std::uint8_t>& prefix);

}  // namespace torvix::sim
