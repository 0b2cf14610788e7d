/*
 * Turns raw text and numbers into pieces fit for the page and the JSON. Decoding to UTF-8 comes
 * first, through fileText or nameText, and escaping second, since both escapers expect UTF-8 and
 * pass bytes above 0x7F through unchanged.
 */
#include "report/report_text.h"

#include <cstdio>

#include "output/text_formats.h"
#include "platform/cp437.h"

namespace torvix::report {

namespace {

// Reads the number of continuation bytes from each lead byte and checks that they follow. In code
// page 437 "é" is 0x82, which cannot lead a sequence, so such a name is refused and nameText
// converts it. Empty text passes.
bool isUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t follow = 0;
    if (c < 0x80) follow = 0;
    else if (c >= 0xC2 && c <= 0xDF) follow = 1;
    else if ((c & 0xF0) == 0xE0) follow = 2;
    else if (c >= 0xF0 && c <= 0xF4) follow = 3;
    else return false;
    for (std::size_t k = 1; k <= follow; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += follow + 1;
  }
  return true;
}

}  // namespace

std::string fileText(std::string_view cp437) { return platform::cp437ToUtf8(std::string(cp437)); }

std::string nameText(std::string_view name) { return isUtf8(name) ? std::string(name) : fileText(name); }

std::string htmlEscape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string jsonString(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the test for control
    // characters below; the cast prevents that.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (u < 0x20 || c == '<' || c == '>' || c == '&') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string valueText(std::int64_t raw, int divisor) {
  if (divisor != 10) return plainNumberText(raw);
  // The sign is written apart because -3 / 10 is 0 and would lose it: -3 becomes "-", then "0",
  // then ".3".
  const std::int64_t magnitude = raw < 0 ? -raw : raw;
  std::string text = raw < 0 ? "-" : "";
  text += plainNumberText(magnitude / 10);
  text += "." + plainNumberText(magnitude % 10);
  return text;
}

std::string fuelText(double fuel) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", fuel);
  return text;
}

}  // namespace torvix::report
