// Golden cases: simulated data files beside the exact files and screen lines
// a decoding must give. tests/golden/regenerate.sh rebuilds them on purpose;
// this test only compares.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "core/line_transcript.h"
#include "decoder/decode_data_file.h"
#include "support/test_decoder.h"

namespace torvix {
namespace {

namespace fs = std::filesystem;
using torvix::testing::TempDir;
using torvix::testing::TestDecoder;

// Lies in the source tree, so regenerating overwrites the expected files there.
const fs::path kGoldenDir = fs::path(TORVIX_SOURCE_DIR) / "tests" / "golden";

// The variable only has to exist; even an empty value switches regeneration on.
bool regenerating() { return std::getenv("TORVIX_GOLDEN_REGENERATE") != nullptr; }

// Reads the exact bytes. A file that cannot be opened gives empty text, not an error.
std::string readAll(const fs::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  std::string text;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  return text;
}

void writeAll(const fs::path& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// A set, because directory iteration has no fixed order.
std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Decodes the case's one input file headless on a fixed date and returns the
// screen lines as torvix-decode prints them.
std::string decodeCase(TestDecoder& t, const fs::path& caseDir, std::string& inputName, bool& complete) {
  // Expects exactly one file; the name is handed back so that the caller can tell the input from
  // the output.
  for (const auto& entry : fs::directory_iterator(caseDir / "input")) {
    inputName = entry.path().filename().string();
    fs::copy_file(entry.path(), fs::path(t.dir.path()) / inputName);
  }
  t.clock.local = platform::LocalDateTime{2026, 12, 22, 9, 30, 0};
  char* buffer = nullptr;
  std::size_t size = 0;
  // The stream sets buffer and size on a flush or close, so both are read only after fclose; the
  // memory must then be released with free.
  std::FILE* out = open_memstream(&buffer, &size);
  LineTranscript transcript(t.core.screen, out);
  t.core.screen.setObserver(&transcript);
  // Needs a name of at least four characters, or substr throws. The match is case-sensitive.
  const std::string ext = inputName.substr(inputName.size() - 4);
  complete = t.decode(inputName, DecodeMode::Headless, /*palm=*/ext == ".PDB");
  transcript.flush();
  t.core.screen.setObserver(nullptr);
  std::fclose(out);
  std::string screen(buffer, size);
  std::free(buffer);
  return screen;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, DecodingGivesTheExactFilesAndScreenLines) {
  const fs::path caseDir = kGoldenDir / GetParam();
  ASSERT_TRUE(fs::exists(caseDir / "input")) << caseDir;
  TestDecoder t;
  std::string inputName;
  bool complete = false;
  const std::string screen = decodeCase(t, caseDir, inputName, complete);
  // Flights the format itself leaves out (the faults case) do not fail the file.
  EXPECT_TRUE(complete) << GetParam();
  std::set<std::string> produced = namesIn(t.dir.path());
  // The input was copied into the directory where the output is written.
  produced.erase(inputName);
  const fs::path expectedDir = caseDir / "expected";

  if (regenerating()) {
    // Clears the old files first, so that one no longer produced does not linger as expected.
    fs::remove_all(expectedDir);
    fs::create_directories(expectedDir);
    for (const std::string& name : produced) writeAll(expectedDir / name, t.dir.read(name));
    writeAll(expectedDir / "screen.txt", screen);
    return;
  }
  EXPECT_EQ(screen, readAll(expectedDir / "screen.txt"));
  std::set<std::string> expected = namesIn(expectedDir);
  // The screen text never becomes a file in the decoding directory and was compared above.
  expected.erase("screen.txt");
  EXPECT_EQ(produced, expected);
  for (const std::string& name : expected) {
    // Compares inside EXPECT_TRUE so that a failure names the file instead of printing its whole
    // contents.
    EXPECT_TRUE(t.dir.read(name) == readAll(expectedDir / name)) << GetParam() << ": " << name << " differs";
  }
}

// Each value is both a directory under tests/golden and the test's name suffix, so it may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::Values("single", "twin", "palm", "faults"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace torvix
