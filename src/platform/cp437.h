#pragma once
// Code page 437, the PC character set the screen grid holds.
#include <string>
#include <string_view>

namespace torvix::platform {

// The Unicode character a code page 437 byte is drawn as (the control range
// as its glyphs, so no byte ever reaches a terminal as a control code).
char32_t cp437ToUnicode(unsigned char byte);
// A printable ASCII stand-in, for terminals without UTF-8.
char cp437ToAscii(unsigned char byte);
// UTF-8 text of a run of code page 437 bytes.
std::string cp437ToUtf8(const std::string& bytes);
// The code page 437 byte drawn as `c`, or -1 when code page 437 has no glyph for it.
int unicodeToCp437(char32_t c);
// A file name's bytes as code page 437 cells, one cell per character: a name
// that is valid UTF-8 shows its characters (those code page 437 lacks as
// "?"), any other name shows each byte as its code page 437 glyph.
std::string fileNameToCp437(std::string_view name);

}  // namespace torvix::platform
