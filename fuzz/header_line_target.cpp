// One header line: read from a file, checked, split into fields, and each
// field read as a number into fields of every width the header uses.
#include <cstdint>
#include <optional>

#include "decoder/header_line.h"
#include "fuzz_targets.h"
#include "harness.h"

namespace torvix::fuzz {

namespace {

int upperHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The verdict on a line of the usual form "...$body*HH..." with upper-case
// hex digits: whether the XOR of the body's bytes is HH. None for a line of
// another form, whose verdict follows the digits' arithmetic.
std::optional<bool> checksumHolds(std::string_view line) {
  const std::size_t dollar = line.find('$');
  if (dollar == std::string_view::npos) return false;
  const std::string_view body = line.substr(dollar + 1);
  const std::size_t star = body.find('*');
  if (star == std::string_view::npos || body.size() < star + 3) return false;
  const int high = upperHexValue(body[star + 1]);
  const int low = upperHexValue(body[star + 2]);
  if (high < 0 || low < 0) return std::nullopt;
  unsigned x = 0;
  for (char c : body.substr(0, star)) x ^= static_cast<unsigned char>(c);
  return x == static_cast<unsigned>(high * 16 + low);
}

template <typename T>
void readNumber(CoreState& core, std::string_view field, std::uint64_t factor) {
  T value{};
  storeFieldNumber(core.errors, value, field, ErrorLocation::Unspecified, factor);
}

}  // namespace

void fuzzHeaderLine(std::string_view input) {
  const std::string original(input);
  MemoryDecoder m;
  platform::File file;
  file.openBytes(original, "LINE");
  HeaderLine line;
  bool complete = false;
  try {
    complete = readHeaderLine(m.core.errors, file, line);
    checkHeaderLine(line);
    splitHeaderFields(line);
    for (const std::string& field : line.fields) {
      for (std::uint64_t factor : {1u, 10u}) {
        readNumber<std::uint8_t>(m.core, field, factor);
        readNumber<std::uint16_t>(m.core, field, factor);
        readNumber<std::int16_t>(m.core, field, factor);
        readNumber<std::uint32_t>(m.core, field, factor);
      }
    }
  } catch (const FatalEnd&) {
    require(false, "no fatal end without a failing file operation");
  }
  const std::size_t lf = original.find('\n');
  require(complete == (lf != std::string::npos), "a line is complete when it has its LF");
  const std::string_view whole = std::string_view(original).substr(0, complete ? lf + 1 : std::string::npos);
  std::uint64_t position = 0;
  require(file.tell(position) == ErrorCode::None && position == whole.size(), "the file is left after the LF");
  require(line.text == whole.substr(0, kMaxHeaderLineBytes), "the line's bytes are kept, up to the limit");
  if (const std::optional<bool> holds = checksumHolds(whole)) {
    require(line.lineCheckFailed == !*holds, "the checksum verdict covers the whole line");
  }
  require(input == original, "the input is unchanged");
}

}  // namespace torvix::fuzz
