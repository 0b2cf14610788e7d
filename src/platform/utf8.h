#pragma once
// UTF-8 as the program writes it (screen transcripts, file names).
#include <string>

namespace torvix::platform {

// Appends the UTF-8 bytes of `c` (any code point up to U+10FFFF; a lone
// surrogate as the three bytes its number gives).
void appendUtf8(std::string& out, char32_t c);

}  // namespace torvix::platform
