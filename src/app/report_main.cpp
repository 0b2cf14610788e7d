// torvix-report: one self-contained HTML report per data file (and with
// --json a JSON summary beside it): charts of every flight and the alarms
// the instrument would have raised. Decodes in memory; writes nothing else,
// and says on standard output each file it wrote.
#include <cstdio>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_line.h"
#include "core/whole_files.h"
#include "decoder/palm_archive.h"
#include "platform/files.h"
#include "report/alarm_limits.h"
#include "report/report_page.h"
#include "report/report_run.h"
#include "report/report_text.h"
#include "report/story_section.h"

namespace {

using namespace torvix;

// The command line's options; the list in --help is made from them.
constexpr Option kOptions[] = {
    {"--output-dir", "-o", "DIR", "write the reports in DIR (it must exist)"},
    {"--limits", "", "FILE",
     "override limits of the data file (lines\n"
     "\"name = value\": Vhi Vlo DIF Chi CLD Thi Ohi Olo,\n"
     "Vhi and Vlo in volts (12.5), the others in the\n"
     "file's units)"},
    {"--json", "", "", "also write <base>.json"},
    {"--text", "", "", "write no file: print each flight's story and\nfindings"},
    kHelpOption,
    kVersionOption,
};
constexpr CommandLineRules kCommandLine{kOptions, {}, true};

constexpr const char* kUsageHead =
    "usage: torvix-report [-o DIR] [--limits FILE] [--json] FILE...\n"
    "       torvix-report --text [--limits FILE] FILE...\n"
    "Writes one self-contained HTML report per data file (.DAT) or Palm archive\n"
    "(.PDB), named from the file's base name with .html, in the current folder or\n"
    "DIR: every flight's charts, a table of flights and the alarms the instrument's\n"
    "limits would have raised. Prints the path of each file written.\n"
    "\n";

constexpr const char* kUsageTail =
    "\n"
    "Exit status: 0 when no file failed, 1 when any did, 2 for a usage error.\n";

const std::string kUsage = kUsageHead + optionList(kOptions) + kUsageTail;
const ProgramText kProgram{"torvix-report", kUsage};

struct Options {
  std::string outputFolder = ".";
  bool outputFolderGiven = false;
  std::string limitsFile;
  bool json = false;
  bool text = false;
  std::vector<std::string> inputs;
};

// Prints each flight's block of --text, a blank line before every one but
// the run's first.
void sayStories(const report::ReportData& data, bool& anySaid) {
  for (const report::FlightReport& flight : data.flights) {
    std::printf("%s%s", anySaid ? "\n" : "", report::storyText(data, flight).c_str());
    anySaid = true;
  }
  std::fflush(stdout);
}

// Writes one file and prints its path, the folder as given ("R1.html"
// without -o, "out/R1.html" with -o out).
bool writeAndSay(const Options& options, const std::string& name, const std::string& content, std::string& error) {
  if (!writeReportFile(options.outputFolder, name, content, error)) return false;
  const std::string& folder = options.outputFolder;
  const std::string path = !options.outputFolderGiven ? name : folder + (folder.ends_with('/') ? "" : "/") + name;
  std::printf("%s\n", report::nameText(path).c_str());
  std::fflush(stdout);
  return true;
}

bool reportOne(const std::string& input, const Options& options, const report::LimitOverrides& overrides,
               std::set<std::string>& baseNames, bool& anySaid) {
  auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "torvix-report: %s: %s\n", report::nameText(input).c_str(), why.c_str());
    return false;
  };
  const std::string base = report::reportBaseName(input);
  // Two inputs of one base name would give one report: the first one stays.
  if (!options.text && !baseNames.insert(platform::fileNameKey(base)).second) return fail("its report " + base + ".html was already made from another file");
  std::string bytes, error;
  if (!readWholeFile(input, bytes, error)) return fail(error);
  report::ReportRun run = report::decodeForReport(input, std::move(bytes), hasPalmExtension(input), overrides);
  if (!run.decoded) return fail(report::fileText(run.failure));
  if (options.text) {
    sayStories(run.data, anySaid);
    return run.failure.empty() || fail(run.failure);
  }
  if (!writeAndSay(options, base + ".html", report::reportHtml(run.data), error)) return fail(error);
  if (options.json && !writeAndSay(options, base + ".json", report::reportJson(run.data), error)) {
    return fail(error);
  }
  return run.failure.empty() || fail(run.failure);
}

// Reads the command line. Returns the exit status when the program ends
// here: --help or --version answered, or a usage error reported.
std::optional<int> parseArguments(int argc, char** argv, Options& options) {
  CommandLine line;
  if (std::optional<int> status = readCommandLine(kProgram, kCommandLine, argc, argv, line)) return status;
  options.outputFolder = line.value("--output-dir").value_or(".");
  options.outputFolderGiven = line.has("--output-dir");
  options.limitsFile = line.value("--limits").value_or("");
  options.json = line.has("--json");
  options.text = line.has("--text");
  options.inputs = line.operands;
  if (options.inputs.empty()) return usageError(kProgram, "no data file given");
  if (options.text && (options.json || options.outputFolderGiven)) {
    return usageError(kProgram, "--text writes no file: not with --json or --output-dir");
  }
  if (std::optional<std::string> problem = outputFolderProblem(options.outputFolder)) {
    return usageError(kProgram, *problem);
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (std::optional<int> status = parseArguments(argc, argv, options)) return *status;

  report::LimitOverrides overrides{};
  if (!options.limitsFile.empty()) {
    std::string text, error;
    if (!readWholeFile(options.limitsFile, text, error)) return usageError(kProgram, options.limitsFile + " " + error);
    report::LimitsFileResult limits = report::parseLimitsText(text, options.limitsFile);
    if (!limits.error.empty()) return usageError(kProgram, limits.error);
    overrides = limits.overrides;
  }

  bool anyFailed = false, anySaid = false;
  std::set<std::string> baseNames;
  for (const std::string& input : options.inputs) {
    try {
      if (!reportOne(input, options, overrides, baseNames, anySaid)) anyFailed = true;
    } catch (const std::exception& unexpected) {
      std::fprintf(stderr, "torvix-report: %s: %s\n", report::nameText(input).c_str(), unexpected.what());
      anyFailed = true;
    }
  }
  return anyFailed ? 1 : 0;
}
