/*
 * Turns code page 437 bytes into Unicode, UTF-8 or plain ASCII, and Unicode text back into code
 * page 437. Two tables hold the glyphs of bytes 0 to 31 and 128 to 255; the bytes between are
 * ASCII, except 127. cp437ToUnicode reads the tables and the other conversions go through it, so a
 * change to a table reaches both directions. A file name takes the way back: it is decoded from
 * UTF-8 one character at a time, and each character is then searched for among the byte values.
 */
#include "platform/cp437.h"

#include "platform/utf8.h"

namespace torvix::platform {

namespace {
constexpr char32_t kLow[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

// Indexed by byte - 128: byte 196 is entry 68, U+2500, the single horizontal line.
constexpr char32_t kHigh[128] = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'};

// Decodes the UTF-8 sequence at `at` into `c` and moves past it; false for a
// malformed, overlong or surrogate sequence.
bool decodeUtf8(std::string_view text, std::size_t& at, char32_t& c) {
  // Read as unsigned: where char is signed, a lead byte such as 0xE2 would be negative and pass
  // for ASCII in the first test.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  char32_t smallest = 0;
  if (lead < 0x80) {
    c = lead;
    ++at;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07, smallest = 0x10000;
  } else {
    return false;
  }
  // Checked before the loop, which would otherwise read past the end of a text that is cut off
  // inside a sequence.
  if (at + length > text.size()) return false;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return false;
    // Each continuation byte adds six bits: E2 94 80 starts as 2, becomes 0x94, then 0x2500.
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  // The bytes C0 80 decode to 0, below the 0x80 a two-byte sequence must reach, and are refused
  // here. On failure `at` has not moved, though `c` may hold a partial value.
  if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  at += length;
  return true;
}
}  // namespace

int unicodeToCp437(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);  // ASCII, the control range included
  // Byte 0 is left out because it is drawn as a space, which has already been answered as 32. Byte
  // 127 is searched, since its glyph is U+2302 and not ASCII.
  for (int byte = 1; byte < 256; ++byte) {
    if (byte >= 32 && byte < 127) continue;
    if (cp437ToUnicode(static_cast<unsigned char>(byte)) == c) return byte;
  }
  return -1;
}

std::string fileNameToCp437(std::string_view name) {
  std::string cells;
  cells.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    char32_t c = 0;
    // One bad sequence decides for the whole name: the cells gathered so far are dropped, so the
    // two readings are never mixed.
    if (!decodeUtf8(name, at, c)) return std::string(name);  // not UTF-8: each byte is a glyph
    const int byte = unicodeToCp437(c);
    cells += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return cells;
}

char32_t cp437ToUnicode(unsigned char byte) {
  if (byte < 32) return kLow[byte];
  if (byte == 127) return U'\u2302';
  if (byte < 128) return byte;
  return kHigh[byte - 128];
}

char cp437ToAscii(unsigned char byte) {
  if (byte >= 32 && byte < 127) return static_cast<char>(byte);
  char32_t u = cp437ToUnicode(byte);
  // The mixed single and double corners and crossings lie in this range too and become '='.
  if (u >= 0x2550 && u <= 0x256C) return u == U'\u2551' ? '|' : '=';  // double lines
  if (u >= 0x2500 && u <= 0x254B) return (u == U'\u2502') ? '|' : (u == U'\u2500' ? '-' : '+');
  if (byte == 0 || byte == 255) return ' ';
  return '?';
}

std::string cp437ToUtf8(const std::string& bytes) {
  std::string out;
  // A lower bound: a glyph outside ASCII takes two or three bytes, so the string may still grow.
  out.reserve(bytes.size());
  for (unsigned char b : bytes) appendUtf8(out, cp437ToUnicode(b));
  return out;
}

}  // namespace torvix::platform
