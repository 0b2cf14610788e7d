// The libFuzzer entry of one target, picked by TORVIX_FUZZ_TARGET.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  torvix::fuzz::TORVIX_FUZZ_TARGET(input);
  return 0;
}
