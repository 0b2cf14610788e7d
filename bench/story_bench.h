#pragma once
// The flight's story against the simulator's truth: phases, fuel used,
// magneto checks and findings over seeded flights (torvix-analysis-bench story).
#include <cstdint>

int runStoryBench(int perKind, std::uint64_t seed);
