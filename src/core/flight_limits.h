#pragma once
// The most flights one data file's directory holds (entries 0 to 128): the
// per-flight tables of the decoder, the naming and the writers are this long.

namespace torvix {

inline constexpr int kMaxFlights = 129;

}  // namespace torvix
