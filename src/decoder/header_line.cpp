#include "decoder/header_line.h"

#include "core/file_ops.h"

namespace torvix {

namespace {

// The value a checksum digit stands for, in 8-bit arithmetic: "0" to "9" give
// 0 to 9 and "A" to "F" give 10 to 15; anything else wraps to some other value.
std::uint8_t digitValue(unsigned char digit) {
  std::uint8_t v = static_cast<std::uint8_t>(digit - 48);
  if (v > 9) v = static_cast<std::uint8_t>(v - 7);
  return v;
}

// The line checksum worked out byte by byte as the line streams past, so
// that a line longer than the bytes kept is still judged on all of them:
// the XOR of the bytes after the first '$' up to the first '*' after it,
// against the two digits that follow the '*'.
class StreamedLineCheck {
 public:
  void add(unsigned char byte) {
    switch (phase_) {
      case Phase::BeforeDollar:
        if (byte == '$') phase_ = Phase::Body;
        break;
      case Phase::Body:
        if (byte == '*') {
          phase_ = Phase::HighDigit;
        } else {
          x_ ^= byte;
        }
        break;
      case Phase::HighDigit:
        x_ ^= static_cast<std::uint8_t>(digitValue(byte) << 4);
        phase_ = Phase::LowDigit;
        break;
      case Phase::LowDigit:
        x_ ^= digitValue(byte);
        phase_ = Phase::Done;
        break;
      case Phase::Done: break;
    }
  }
  bool failed() const { return phase_ != Phase::Done || x_ != 0; }

 private:
  enum class Phase { BeforeDollar, Body, HighDigit, LowDigit, Done };
  Phase phase_ = Phase::BeforeDollar;
  std::uint8_t x_ = 0;
};

}  // namespace

bool readHeaderLine(ErrorHandlerState& errors, platform::File& file, HeaderLine& line) {
  line.text.clear();
  line.truncated = false;
  StreamedLineCheck check;
  bool lineEnded = false;
  unsigned char byte = 0;
  line.bytesRead = 0;
  while (readFile(errors, file, &byte, 1, ErrorLocation::ReadLineByte) == 1) {
    ++line.bytesRead;
    check.add(byte);
    if (line.text.size() < kMaxHeaderLineBytes) {
      line.text.push_back(static_cast<char>(byte));
    } else {
      line.truncated = true;  // skipped up to the LF
    }
    if (byte == '\n') {
      lineEnded = true;
      break;
    }
  }
  line.streamedCheckFailed = check.failed();
  return lineEnded;
}

void checkHeaderLine(HeaderLine& line) {
  line.lineCheckFailed = false;
  const std::string_view text = line.text;
  const std::size_t dollar = text.find('$');
  const std::string_view body = dollar == std::string_view::npos ? std::string_view{} : text.substr(dollar + 1);
  line.lineBody.assign(body);
  line.keyLetter.assign(body.substr(0, 1));

  // A line longer than the bytes kept is judged on all of its bytes, also
  // when its '$' comes after them.
  if (line.truncated) {
    line.lineCheckFailed = line.streamedCheckFailed;
    return;
  }
  if (dollar == std::string_view::npos) {
    line.lineCheckFailed = true;
    return;
  }
  const std::size_t star = body.find('*');  // 0-based: the checked text is body[0, star)
  if (star == std::string_view::npos || body.size() < star + 3) {
    line.lineCheckFailed = true;
    return;
  }
  std::uint8_t x = 0;
  for (std::size_t i = 0; i < star; ++i) x ^= static_cast<unsigned char>(body[i]);
  const std::uint8_t high = digitValue(static_cast<unsigned char>(body[star + 1]));
  const std::uint8_t low = digitValue(static_cast<unsigned char>(body[star + 2]));
  x ^= static_cast<std::uint8_t>(high << 4);
  x ^= low;
  line.lineCheckFailed = x != 0;
}

void splitHeaderFields(HeaderLine& line) {
  std::string_view rest = line.lineBody;
  for (std::string& field : line.fields) {
    const std::size_t comma = rest.find(',');
    if (comma == std::string_view::npos) {
      field.clear();
      continue;
    }
    rest.remove_prefix(comma + 1);
    field.assign(rest.substr(0, rest.find_first_of(",*")));
  }
}

FieldNumber parseFieldNumber(std::string_view text) {
  FieldNumber number;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    number.negative = text[i] == '-';
    ++i;
  }
  constexpr std::uint64_t kLimit = std::numeric_limits<std::uint64_t>::max() / 10 - 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (number.magnitude > kLimit) {
      number.tooLarge = true;  // keep consuming digits, the value is already out of range
      continue;
    }
    number.magnitude = number.magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  return number;
}

std::string_view textField(std::string_view field) { return field.substr(0, field.find_first_of("\r\n")); }

}  // namespace torvix
