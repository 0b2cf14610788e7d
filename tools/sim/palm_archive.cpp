/*
 * Builds an archive image in memory: a prefix, either the default header or the caller's own, is
 * checked for the data's start marker, then the data file is appended with gap bytes between its
 * slices.
 */
#include "sim/palm_archive.h"

#include <algorithm>
#include <string_view>

#include "sim/flight_encoder.h"

namespace torvix::sim {

std::vector<std::uint8_t> defaultPalmPrefix() {
  std::vector<std::uint8_t> prefix(78, 0);
  constexpr std::string_view name = "TorvixFlights";
  // The 13 characters end well before offset 32, so zeros still follow the name.
  std::copy(name.begin(), name.end(), prefix.begin());
  // A few non-zero bytes where a handheld keeps its attributes and counts.
  prefix[32] = 0x00;
  prefix[33] = 0x08;
  prefix[34] = 0x00;
  prefix[35] = 0x01;
  prefix[60] = 'D';
  prefix[61] = 'A';
  prefix[62] = 'T';
  prefix[63] = 'A';
  prefix[76] = 0x00;
  prefix[77] = 0x05;
  return prefix;
}

std::vector<std::uint8_t> buildPalmArchive(const std::vector<std::uint8_t>& dataFile,
                                           const std::vector<std::uint8_t>& prefix) {
  constexpr std::string_view start = "$U,";
  if (std::search(prefix.begin(), prefix.end(), start.begin(), start.end()) != prefix.end()) {
    throw EncodeError("the archive prefix holds \"$U,\"");
  }
  std::vector<std::uint8_t> out = prefix;
  std::uint8_t slice = 0;
  // An empty data file skips the loop, and the result is the prefix alone.
  for (std::size_t at = 0; at < dataFile.size(); at += kPalmSliceSize) {
    const std::size_t size = std::min(kPalmSliceSize, dataFile.size() - at);
    out.insert(out.end(), dataFile.begin() + static_cast<std::ptrdiff_t>(at),
               dataFile.begin() + static_cast<std::ptrdiff_t>(at + size));
    // Strictly less, so no gap follows the last slice: 8192 bytes get one gap, not two.
    if (at + size < dataFile.size()) {
      // Stand-in for the handheld's per-record bytes between two slices.
      const std::uint8_t gap[kPalmGapSize] = {0x40, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, ++slice};
      out.insert(out.end(), gap, gap + kPalmGapSize);
    }
  }
  return out;
}

}  // namespace torvix::sim
