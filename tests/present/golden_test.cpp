// Golden cases: simulated data files beside the exact files and screen lines
// a decoding must give. tests/golden/regenerate.sh rebuilds them on purpose;
// this test only compares.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>

#include "decoder/decode_data_file.h"
#include "decoder/decoding.h"
#include "support/screen_lines.h"
#include "support/test_decoder.h"

namespace torvix {
namespace {

namespace fs = std::filesystem;
using torvix::testing::TempDir;
using torvix::testing::TestDecoder;

const fs::path kGoldenDir = fs::path(TORVIX_SOURCE_DIR) / "tests" / "golden";

bool regenerating() { return std::getenv("TORVIX_GOLDEN_REGENERATE") != nullptr; }

std::string readAll(const fs::path& path) {
  std::FILE* f = std::fopen(path.string().c_str(), "rb");
  if (!f) return {};
  std::string text;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  return text;
}

void writeAll(const fs::path& path, const std::string& text) {
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Decodes the case's one input file headless on a fixed date and returns the
// screen lines as torvix-decode prints them.
std::string decodeCase(TestDecoder& t, const fs::path& caseDir, std::string& inputName, bool& complete) {
  for (const auto& entry : fs::directory_iterator(caseDir / "input")) {
    inputName = entry.path().filename().string();
    fs::copy_file(entry.path(), fs::path(t.dir.path()) / inputName);
  }
  t.clock.local = platform::LocalDateTime{2026, 12, 22, 9, 30, 0};
  testing::ScreenLines lines(t.core.screen);
  const std::string ext = inputName.substr(inputName.size() - 4);
  complete = t.decode(inputName, DecodeMode::Headless, /*palm=*/ext == ".PDB");
  return lines.text();
}

// A case, decoded by the flight loop alone or with three workers decoding
// flights ahead of it (the same bytes either way): as the programs do it,
// the loop taking the flights no worker has begun, or every flight through
// a worker, which on files this small the loop would otherwise mostly take.
struct GoldenRun {
  const char* name;
  unsigned aheadWorkers;
  bool loopTakesUnbegun = true;
};

// Names the run in test listings instead of dumping its bytes.
void PrintTo(const GoldenRun& run, std::ostream* out) {
  *out << run.name << " with " << run.aheadWorkers << " workers" << (run.loopTakesUnbegun ? "" : " only");
}

class Golden : public ::testing::TestWithParam<GoldenRun> {};

TEST_P(Golden, DecodingGivesTheExactFilesAndScreenLines) {
  const std::string name = GetParam().name;
  const fs::path caseDir = kGoldenDir / name;
  ASSERT_TRUE(fs::exists(caseDir / "input")) << caseDir;
  TestDecoder t;
  t.options = DecodeOptions{.aheadWorkers = GetParam().aheadWorkers, .loopTakesUnbegun = GetParam().loopTakesUnbegun};
  std::string inputName;
  bool complete = false;
  const std::string screen = decodeCase(t, caseDir, inputName, complete);
  // Flights the format itself leaves out (the faults case) do not fail the file.
  EXPECT_TRUE(complete) << name;
  std::set<std::string> produced = namesIn(t.dir.path());
  produced.erase(inputName);
  const fs::path expectedDir = caseDir / "expected";

  // The loop alone writes them; the runs with workers, listed after, compare.
  if (regenerating() && t.options.aheadWorkers == 0) {
    fs::remove_all(expectedDir);
    fs::create_directories(expectedDir);
    for (const std::string& file : produced) writeAll(expectedDir / file, t.dir.read(file));
    writeAll(expectedDir / "screen.txt", screen);
    return;
  }
  EXPECT_EQ(screen, readAll(expectedDir / "screen.txt"));
  std::set<std::string> expected = namesIn(expectedDir);
  expected.erase("screen.txt");
  EXPECT_EQ(produced, expected);
  for (const std::string& file : expected) {
    EXPECT_TRUE(t.dir.read(file) == readAll(expectedDir / file)) << name << ": " << file << " differs";
  }
}

const GoldenRun kRuns[] = {{"single", 0},        {"twin", 0},        {"palm", 0},        {"faults", 0},
                           {"single", 3},        {"twin", 3},        {"palm", 3},        {"faults", 3},
                           {"single", 3, false}, {"twin", 3, false}, {"palm", 3, false}, {"faults", 3, false}};

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(kRuns), [](const auto& info) {
  const GoldenRun& run = info.param;
  if (run.aheadWorkers == 0) return std::string(run.name);
  return std::string(run.name) + "_ahead" + std::to_string(run.aheadWorkers) + (run.loopTakesUnbegun ? "" : "_only");
});

}  // namespace
}  // namespace torvix
