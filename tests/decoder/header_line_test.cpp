/*
 * Checks the text header lines of a data file in three stages: reading one line from the file,
 * verifying its checksum while taking it apart into key letter and fields, and turning a field
 * into a number. The reading tests look at where the file stands afterwards as well as at the
 * text, since other data follows directly. The storing tests make sure that a number that does not
 * fit leaves its target alone.
 */
#include "decoder/header_line.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "decoder/data_file_records.h"
#include "support/test_core.h"

namespace torvix {
namespace {

using torvix::testing::TestCore;

// Splits the line even when the check failed, so the cases can show that key and fields are filled
// in for bad lines too.
HeaderLine checkedAndSplit(const std::string& text) {
  HeaderLine line;
  line.text = text;
  checkHeaderLine(line);
  splitHeaderFields(line);
  return line;
}

TEST(HeaderLineCheck, ChecksumDigitsKeyAndFields) {
  // The checksum is the XOR of the bytes between "$" and "*": for "E,0" that is 0x45 ^ 0x2C ^ 0x30
  // = 0x59. It also covers text the split drops, such as the ninth field and the "xyz" after the
  // key letter. A lower-case digit lies 0x20 above its upper-case form, which the shift pushes out
  // of 8 bits in the high digit but which stays in the low one.
  struct Case {
    const char* legend;
    std::string text;
    bool passes;
    std::string key;
    std::array<std::string, 8> fields;
  } cases[] = {
      {"good line", "$E,0*59\r\n", true, "E", {"0"}},
      {"wrong checksum", "$E,0*5B\r\n", false, "E", {"0"}},
      {"lower-case low digit", "$E,2*5b\r\n", false, "E", {"2"}},
      {"upper-case low digit", "$E,2*5B\r\n", true, "E", {"2"}},
      // The high digit is shifted left keeping 8 bits, so its case is lost.
      {"lower-case high digit", "$U,\xC1*b8\r\n", true, "U", {"\xC1"}},
      {"upper-case high digit", "$U,\xC1*B8\r\n", true, "U", {"\xC1"}},
      {"LF without CR", "$E,0*59\n", true, "E", {"0"}},
      {"stray byte before $", "x$E,0*59\r\n", true, "E", {"0"}},
      {"one digit, then LF", "$E,0*5\n", false, "E", {"0"}},
      {"no star: last field runs to the end", "$E,0\r\n", false, "E", {"0\r\n"}},
      {"no $", "E,0*59\r\n", false, "", {}},
      {"nine fields", "$A,1,2,3,4,5,6,7,8,9*5C\r\n", true, "A", {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {"example D line", "$D,12,3456*43\r\n", true, "D", {"12", "3456"}},
      {"text before the first comma ignored", "$Cxyz,760*25\r\n", true, "C", {"760"}},
  };
  for (const Case& c : cases) {
    const HeaderLine line = checkedAndSplit(c.text);
    EXPECT_EQ(!line.lineCheckFailed, c.passes) << c.legend;
    EXPECT_EQ(line.keyLetter, c.key) << c.legend;
    // Compares all eight entries, so fields missing from the line must be empty.
    EXPECT_EQ(line.fields, c.fields) << c.legend;
  }
}

TEST(HeaderLineCheck, BodyKeepsDigitsAndLineEnd) {
  const HeaderLine line = checkedAndSplit("junk$E,0*59\r\n");
  EXPECT_EQ(line.lineBody, "E,0*59\r\n");
}

TEST(HeaderLineRead, StopsRightAfterTheLineFeedAndAtTheEndOfTheFile) {
  TestCore t;
  t.dir.write("H.DAT", "$E,0*59\r\n$L,0\nBIN");
  platform::File file;
  ASSERT_EQ(t.core.files.open(file, "H.DAT", platform::OpenMode::Read), ErrorCode::None);
  HeaderLine line;
  ASSERT_TRUE(readHeaderLine(t.core.errors, file, line));
  EXPECT_EQ(line.text, "$E,0*59\r\n");
  ASSERT_TRUE(readHeaderLine(t.core.errors, file, line));
  EXPECT_EQ(line.text, "$L,0\n");
  char next[3];
  std::size_t got = 0;
  // Reading from the file directly shows that the line reader took nothing beyond the line feed.
  ASSERT_EQ(file.read(next, 3, got), ErrorCode::None);
  EXPECT_EQ(std::string(next, got), "BIN");
  EXPECT_FALSE(readHeaderLine(t.core.errors, file, line));
  EXPECT_EQ(line.text, "");
}

TEST(HeaderLineRead, AnOverlongLineIsCappedSkippedToItsLineFeedAndBad) {
  TestCore t;
  const std::string good = "$E,0*59\r\n";
  t.dir.write("H.DAT", "$U," + std::string(1'000'000, 'N') + "*00\r\n" + good + std::string(300'000, 'x'));
  platform::File file;
  ASSERT_EQ(t.core.files.open(file, "H.DAT", platform::OpenMode::Read), ErrorCode::None);
  HeaderLine line;
  ASSERT_TRUE(readHeaderLine(t.core.errors, file, line));
  // The text is cut at the cap, yet the next read must begin after this line's own line feed.
  EXPECT_EQ(line.text.size(), kMaxHeaderLineBytes);
  checkHeaderLine(line);
  // The million N's cancel out in the XOR, leaving 0x55 ^ 0x2C = 0x79, which is not the 00 written
  // on the line.
  EXPECT_TRUE(line.lineCheckFailed);
  ASSERT_TRUE(readHeaderLine(t.core.errors, file, line));
  EXPECT_EQ(line.text, good);
  checkHeaderLine(line);
  EXPECT_FALSE(line.lineCheckFailed);
  // Returns false although text is filled up to the cap, so the result and not the text tells
  // whether a line was read.
  EXPECT_FALSE(readHeaderLine(t.core.errors, file, line));  // no LF before the end
  EXPECT_EQ(line.text.size(), kMaxHeaderLineBytes);
}

// The checksum runs over every byte of the line, also past the bytes kept.
TEST(HeaderLineRead, AnOverlongLineIsCheckedOverAllItsBytes) {
  auto lineWithChecksum = [](const std::string& body, int delta) {
    unsigned x = 0;
    for (unsigned char c : body) x ^= c;
    char digits[8];
    // The delta is added to the right checksum, so 1 always gives a wrong one; the mask keeps it
    // to two digits.
    std::snprintf(digits, sizeof digits, "%02X", (x + static_cast<unsigned>(delta)) & 0xFF);
    return "$" + body + "*" + digits + "\r\n";
  };
  const struct {
    const char* legend;
    std::size_t length;
    int checksumDelta;
    bool bad;
  } cases[] = {
      {"just over the kept bytes, good", kMaxHeaderLineBytes + 1, 0, false},
      {"far over, good", 50'000, 0, false},
      {"far over, wrong checksum", 50'000, 1, true},
      {"star beyond the kept bytes, good", kMaxHeaderLineBytes + 10, 0, false},
  };
  for (const auto& c : cases) {
    TestCore t;
    std::string body = "U,";
    // Runs through the letters A to W only, so no "$", "*" or line feed turns up early.
    for (std::size_t i = 0; body.size() < c.length; ++i) body += static_cast<char>('A' + i % 23);
    t.dir.write("H.DAT", lineWithChecksum(body, c.checksumDelta) + "$E,0*59\r\n");
    platform::File file;
    ASSERT_EQ(t.core.files.open(file, "H.DAT", platform::OpenMode::Read), ErrorCode::None);
    HeaderLine line;
    ASSERT_TRUE(readHeaderLine(t.core.errors, file, line)) << c.legend;
    EXPECT_TRUE(line.truncated) << c.legend;
    checkHeaderLine(line);
    // Being truncated does not make a line bad by itself; only the checksum decides.
    EXPECT_EQ(line.lineCheckFailed, c.bad) << c.legend;
    EXPECT_EQ(line.keyLetter, "U") << c.legend;
    ASSERT_TRUE(readHeaderLine(t.core.errors, file, line));
    EXPECT_EQ(line.text, "$E,0*59\r\n") << c.legend;
  }
}

// The sign is kept apart from the magnitude, and text without digits reads as 0, not as an error.
TEST(FieldNumbers, DecimalWithLeadingBlanksStoppingAtTheFirstNonDigit) {
  struct Case {
    const char* text;
    bool negative;
    std::uint64_t magnitude;
  } cases[] = {
      {"760", false, 760}, {" 0760", false, 760}, {"760X", false, 760}, {"12\r\n", false, 12},
      {"", false, 0},      {"abc", false, 0},     {"  -5", true, 5},    {"+7", false, 7},
      {"1 2", false, 1},   {"3.9", false, 3},
  };
  for (const Case& c : cases) {
    const FieldNumber n = parseFieldNumber(c.text);
    EXPECT_EQ(n.negative, c.negative) << c.text;
    EXPECT_EQ(n.magnitude, c.magnitude) << c.text;
    EXPECT_FALSE(n.tooLarge) << c.text;
  }
  // Thirty digits exceed what 64 bits can hold, so the flag has to report it.
  EXPECT_TRUE(parseFieldNumber("123456789012345678901234567890").tooLarge);
}

TEST(FieldNumbers, AStoreThatDoesNotFitKeepsTheOldValueSilently) {
  TestCore t;
  constexpr ErrorLocation kLocation = ErrorLocation::FuelUnitStore;
  auto store8 = [&](const char* text) {
    // 77 is the old value that must survive a refused store.
    std::uint8_t v = 77;
    const bool stored = storeFieldNumber(t.core.errors, v, text, kLocation);
    return std::pair{stored, int{v}};
  };
  EXPECT_EQ(store8("255"), std::pair(true, 255));
  // A plain cast would have stored 300 - 256 = 44.
  EXPECT_EQ(store8("300"), std::pair(false, 77));
  EXPECT_EQ(store8("-1"), std::pair(false, 77));
  // A minus sign alone is no reason to refuse: negative zero fits an unsigned target.
  EXPECT_EQ(store8("-0"), std::pair(true, 0));
  EXPECT_EQ(store8("99999999999999999999999"), std::pair(false, 77));

  std::uint16_t word = 9;
  EXPECT_FALSE(storeFieldNumber(t.core.errors, word, "65536", kLocation));
  EXPECT_EQ(word, 9);
  EXPECT_TRUE(storeFieldNumber(t.core.errors, word, "65535", kLocation));
  EXPECT_EQ(word, 65535);

  // Directory lengths are twice the field and must fit 32 bits.
  std::uint32_t length = 5;
  // The limit applies after the multiplication: 2 * 2147483647 = 4294967294 fits, while 2 *
  // 2147483648 is one more than 32 bits can hold.
  EXPECT_TRUE(storeFieldNumber(t.core.errors, length, "2147483647", kLocation, 2));
  EXPECT_EQ(length, 4294967294u);
  EXPECT_FALSE(storeFieldNumber(t.core.errors, length, "2147483648", kLocation, 2));
  EXPECT_EQ(length, 4294967294u);

  std::int16_t signedWord = 1;
  // The negative range reaches one further than the positive one, so a magnitude of 32768 fits
  // here only because of its sign.
  EXPECT_TRUE(storeFieldNumber(t.core.errors, signedWord, "-32768", kLocation));
  EXPECT_EQ(signedWord, -32768);
  EXPECT_FALSE(storeFieldNumber(t.core.errors, signedWord, "-32769", kLocation));
  EXPECT_EQ(signedWord, -32768);

  // All the refused stores above must have left the screen rows blank.
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(t.row(r), "") << r;
}

}  // namespace
}  // namespace torvix
