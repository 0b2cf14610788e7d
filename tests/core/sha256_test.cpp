/*
 * Checks the hex and the raw form of a SHA-256 digest against known values, and the shortening of
 * the hex form.
 */
#include "core/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace torvix {
namespace {

// The published examples, and lengths at the edge of the padding's
// block (55, 56 and 64 bytes).
TEST(Sha256, DigestsOfThePublishedExamples) {
  struct Case {
    std::string message;
    const char* digest;
  };
  // Padding adds one byte and an eight-byte length: 55 bytes just fill a 64-byte block, 56 spill
  // into a second, and 64 need a whole block of padding.
  const Case cases[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
  };
  for (const Case& c : cases) {
    // Names a failing case by its length; the million-byte message would swamp the output.
    SCOPED_TRACE(c.message.size());
    EXPECT_EQ(sha256Hex(c.message), c.digest);
  }
  // The second argument counts hex digits, so 8 give the first four bytes.
  EXPECT_EQ(sha256Hex("abc", 8), "ba7816bf");
  EXPECT_EQ(sha256Bytes("abc").size(), 32u);
  // char may be signed, and 0xba would then compare as a negative number.
  EXPECT_EQ(static_cast<unsigned char>(sha256Bytes("abc")[0]), 0xbau);
}

}  // namespace
}  // namespace torvix
