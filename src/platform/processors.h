#pragma once
// How many processors this process may run on.

namespace torvix::platform {

// The processors the process may be scheduled on (its affinity mask, so a
// `taskset` or a container's CPU set counts), at least 1.
unsigned usableProcessors();

}  // namespace torvix::platform
