/*
 * Prints the broken rule and its place on standard error, then aborts without unwinding.
 */
#include "core/checks.h"

#include <cstdio>
#include <cstdlib>

namespace torvix {

void ruleBroken(const char* rule, const char* file, int line) {
  std::fprintf(stderr, "torvix: internal rule broken at %s:%d: %s\n", file, line, rule);
  std::abort();
}

}  // namespace torvix
