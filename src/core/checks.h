#pragma once
// Rules the code relies on (which thread may touch what, the order of a
// hand-over), checked in every build. A broken one ends the program at once
// with where it broke: unwinding would run code on state that is not what
// it assumes. Checks stay out of per-row code.

namespace torvix {

[[noreturn]] void ruleBroken(const char* rule, const char* file, int line);

}  // namespace torvix

#define TORVIX_CHECK(rule) ((rule) ? static_cast<void>(0) : ::torvix::ruleBroken(#rule, __FILE__, __LINE__))
