#pragma once
// SHA-256 of a byte string, computed here so that every system (and every
// database) gives the same digest of the same bytes.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace torvix {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);

// The digest as 32 bytes in a string (a database key).
std::string sha256Bytes(std::string_view bytes);

// The first `digits` hex digits of the digest, lower case.
std::string sha256Hex(std::string_view bytes, std::size_t digits = 64);

}  // namespace torvix
