#pragma once
// The checksummed text lines of a data file: reading one line, checking its
// XOR checksum, splitting it into a key letter and up to eight fields, and
// reading a field as a number into a field of fixed width.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>

#include "decoder/data_file_records.h"
#include "platform/files.h"
#include "core/errors.h"

namespace torvix {


// A header line keeps at most this many bytes; the rest of a longer line is
// skipped up to its LF, its checksum still taken over all its bytes.
inline constexpr std::size_t kMaxHeaderLineBytes = 4096;

// Reads the bytes from the file's current position up to and including the
// first LF into line.text, leaving the file right after that LF. Returns
// false when the file ends before a LF (line.text then holds what was read).
bool readHeaderLine(ErrorHandlerState& errors, platform::File& file, HeaderLine& line);

// Sets keyLetter, lineBody and lineCheckFailed from line.text.
void checkHeaderLine(HeaderLine& line);

// Sets fields F(0) to F(7) from lineBody.
void splitHeaderFields(HeaderLine& line);

// A field read as a decimal number: leading blanks skipped, an optional sign,
// the digits up to the first character that cannot continue the number. No
// digits give 0. A magnitude beyond 64 bits is flagged, never wrapped.
struct FieldNumber {
  bool negative = false;
  std::uint64_t magnitude = 0;
  bool tooLarge = false;
};
FieldNumber parseFieldNumber(std::string_view text);

// Converts a field's number, times `factor`, into an integer type. Returns
// false when the value does not fit it.
template <typename T>
bool fieldNumberFits(const FieldNumber& number, std::uint64_t factor, T& result) {
  static_assert(std::is_integral_v<T>);
  if (number.tooLarge) return false;
  if (factor != 0 && number.magnitude > std::numeric_limits<std::uint64_t>::max() / factor) return false;
  const std::uint64_t magnitude = number.magnitude * factor;
  if (magnitude == 0) {
    result = 0;
    return true;
  }
  if (!number.negative) {
    if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
    result = static_cast<T>(magnitude);
    return true;
  }
  if constexpr (std::is_unsigned_v<T>) {
    return false;
  } else {
    // The lowest value of a signed type has one more unit than its highest.
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<T>::max()) + 1;
    if (magnitude > limit) return false;
    result = static_cast<T>(-static_cast<std::int64_t>(magnitude - 1) - 1);
    return true;
  }
}

// Stores a field's number (times `factor`) into `target`. A value that does
// not fit is reported as a numeric overflow and `target` keeps its value.
template <typename T>
bool storeFieldNumber(ErrorHandlerState& errors, T& target, std::string_view field, ErrorLocation location,
                      std::uint64_t factor = 1) {
  T value{};
  if (!fieldNumberFits(parseFieldNumber(field), factor, value)) {
    handleError(errors, ErrorCode::NumericOverflow, location);
    return false;
  }
  target = value;
  return true;
}

// A text field as the header keeps it: up to (not including) a CR or LF, so
// a line without "*" does not carry its line end into a text value.
std::string_view textField(std::string_view field);

}  // namespace torvix
