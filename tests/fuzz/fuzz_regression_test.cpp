// Replays every input that ever broke a fuzz target (fuzz/regressions), and
// the golden inputs, through the same target functions libFuzzer runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz_targets.h"

namespace torvix::fuzz {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = TORVIX_SOURCE_DIR;

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> filesIn(const fs::path& dir, const std::string& extension = {}) {
  std::vector<fs::path> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file() && (extension.empty() || entry.path().extension() == extension))
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

struct Target {
  const char* name;  // the folder of its cases
  void (*run)(std::string_view);
  const char* goldenExtension;  // golden inputs it also replays; none when empty
};

const Target kTargets[] = {
    {"data_file", fuzzDataFile, ".DAT"},
    {"data_file_faults", fuzzDataFileUnderFaults, ""},
    {"palm_archive", fuzzPalmArchive, ".PDB"},
    {"settings", fuzzSettingsFile, ""},
    {"header_line", fuzzHeaderLine, ""},
};

// Names the target in test listings instead of dumping its bytes.
void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, EveryRegressionCaseAndGoldenInputKeepsEveryRule) {
  const Target& target = GetParam();
  std::vector<fs::path> cases = filesIn(kSourceDir / "fuzz" / "regressions" / target.name);
  if (*target.goldenExtension)
    for (const fs::path& input : filesIn(kSourceDir / "tests" / "golden", target.goldenExtension))
      cases.push_back(input);
  for (const fs::path& input : cases) {
    try {
      target.run(readAll(input));
    } catch (const InvariantBroken& broken) {
      ADD_FAILURE() << input << ": " << broken.what();
    }
  }
}

// A kept case of a failing file operation still meets its failure: one
// that no longer does (the decoding's operations changed) tests nothing.
TEST(FuzzReplayFaults, EveryFaultCaseMeetsItsFailure) {
  for (const fs::path& input : filesIn(kSourceDir / "fuzz" / "regressions" / "data_file_faults"))
    EXPECT_TRUE(dataFileFaultHappens(readAll(input))) << input << ": the planned failure never happens";
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvix::fuzz
