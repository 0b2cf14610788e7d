// Replays every input that ever broke a fuzz target (fuzz/regressions), and
// the golden inputs, through the same target functions libFuzzer runs.
// Inputs that still break a rule because of a fault being mended elsewhere
// sit in fuzz/known-faults: they must pass with that rule off and break it
// with it on, so that the day the fault is mended this test says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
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
  void (*run)(std::string_view, const FuzzChecks&);
  const char* goldenExtension;  // golden inputs it also replays; none when empty
};

const Target kTargets[] = {
    {"data_file", fuzzDataFile, ".DAT"},
    {"data_file_faults", fuzzDataFileUnderFaults, ""},
    {"palm_archive", fuzzPalmArchive, ".PDB"},
    {"settings", fuzzSettingsFile, ""},
    {"header_line", fuzzHeaderLine, ""},
};

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, EveryRegressionCaseAndGoldenInputKeepsEveryRule) {
  const Target& target = GetParam();
  std::vector<fs::path> cases = filesIn(kSourceDir / "fuzz" / "regressions" / target.name);
  if (*target.goldenExtension)
    for (const fs::path& input : filesIn(kSourceDir / "tests" / "golden", target.goldenExtension))
      cases.push_back(input);
  for (const fs::path& input : cases) {
    try {
      target.run(readAll(input), FuzzChecks{.checkKnownFaults = true});
    } catch (const InvariantBroken& broken) {
      ADD_FAILURE() << input << ": " << broken.what();
    }
  }
}

TEST_P(FuzzReplay, KnownFaultCasesBreakOnlyTheirKnownRule) {
  const Target& target = GetParam();
  for (const fs::path& input : filesIn(kSourceDir / "fuzz" / "known-faults" / target.name)) {
    const std::string bytes = readAll(input);
    try {
      target.run(bytes, FuzzChecks{});
    } catch (const InvariantBroken& broken) {
      ADD_FAILURE() << input << " breaks more than its known fault: " << broken.what();
    }
    EXPECT_THROW(target.run(bytes, FuzzChecks{.checkKnownFaults = true}), InvariantBroken)
        << input << " keeps every rule now: its fault is mended; move it to fuzz/regressions and check the rule "
                    "in the fuzzer too";
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvix::fuzz
