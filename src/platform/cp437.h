#pragma once
// Code page 437, the PC character set the screen grid holds.
#include <string>

namespace torvix::platform {

// The Unicode character a code page 437 byte is drawn as (the control range
// as its glyphs, so no byte ever reaches a terminal as a control code).
char32_t cp437ToUnicode(unsigned char byte);
// A printable ASCII stand-in, for terminals without UTF-8.
char cp437ToAscii(unsigned char byte);
// UTF-8 text of a run of code page 437 bytes.
std::string cp437ToUtf8(const std::string& bytes);

}  // namespace torvix::platform
