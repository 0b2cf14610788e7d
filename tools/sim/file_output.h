#pragma once
// Writing a finished file in one step: the bytes go to a temporary name in
// the same folder, which is renamed over the target only when all of them are
// on disk, so an error never leaves a half-written file behind.
#include <cstdint>
#include <string>
#include <vector>

namespace torvix::sim {

// Throws std::runtime_error with the path and the system's reason.
void writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace torvix::sim
