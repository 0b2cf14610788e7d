// torvix-report: one self-contained HTML report per data file (and with
// --json a JSON summary beside it): charts of every flight and the alarms
// the instrument would have raised. Decodes in memory; writes nothing else.
#include <cstdio>
#include <cstring>
#include <exception>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/palm_archive.h"
#include "platform/files.h"
#include "report/alarm_limits.h"
#include "report/report_page.h"
#include "report/report_run.h"
#include "report/report_text.h"

namespace {

using namespace torvix;

constexpr const char* kUsage =
    "usage: torvix-report [-o DIR] [--limits FILE] [--json] FILE...\n"
    "Writes one self-contained HTML report per data file (.DAT) or Palm archive\n"
    "(.PDB), named from the file's base name with .html, in the current folder or\n"
    "DIR: every flight's charts, a table of flights and the alarms the instrument's\n"
    "limits would have raised. --limits FILE overrides limits of the data file\n"
    "(lines \"name = value\": Vhi Vlo DIF Chi CLD Thi Ohi Olo, in the file's units).\n"
    "--json also writes <base>.json. Exit status 0 when no file failed, 1 when any\n"
    "did, 2 for a usage error.\n";

struct Options {
  std::string outputFolder = ".";
  std::string limitsFile;
  bool json = false;
  std::vector<std::string> inputs;
};

std::string codeText(ErrorCode code) {
  switch (code) {
    case ErrorCode::FileNotFound: return "no such file";
    case ErrorCode::PathNotFound: return "no such folder";
    case ErrorCode::BadFileName: return "not a regular file, or a name the system refuses";
    case ErrorCode::WriteProtected: return "permission denied";
    case ErrorCode::DiskFull: return "the disk is full";
    default: return "error " + std::to_string(errorNumber(code));
  }
}

// The whole file, or an error text.
bool readWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  platform::FileSystem disk(".");
  platform::File file;
  if (ErrorCode code = disk.open(file, path, platform::OpenMode::Read); code != ErrorCode::None) {
    error = "cannot be opened: " + codeText(code);
    return false;
  }
  bytes.clear();
  char block[1 << 16];
  for (;;) {
    std::size_t got = 0;
    if (ErrorCode code = file.read(block, sizeof block, got); code != ErrorCode::None) {
      error = "cannot be read: " + codeText(code);
      return false;
    }
    if (got == 0) break;
    bytes.append(block, got);
  }
  ignoreFailure(file.close(), "read only, and read to its end");
  return true;
}

// Written beside its name, synced and renamed into place, so an earlier
// report is replaced only by a complete one.
bool writeReportFile(const std::string& folder, const std::string& name, const std::string& text,
                     std::string& error) {
  platform::FileSystem out(folder);
  platform::ReplacingFile file(out);
  ErrorCode code = file.open(name);
  if (code == ErrorCode::None) code = file.file().write(text);
  if (code == ErrorCode::None) code = file.commit();
  if (code != ErrorCode::None) {
    // A name that cannot be created in its folder means the folder is missing.
    error = out.pathOf(name) + " cannot be written: " +
            codeText(code == ErrorCode::FileNotFound ? ErrorCode::PathNotFound : code);
    return false;
  }
  return true;
}

int usageError(const std::string& message) {
  std::fprintf(stderr, "torvix-report: %s\n%s", message.c_str(), kUsage);
  return 2;
}

bool reportOne(const std::string& input, const Options& options, const report::LimitOverrides& overrides,
               std::set<std::string>& baseNames) {
  auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "torvix-report: %s: %s\n", report::nameText(input).c_str(), why.c_str());
    return false;
  };
  const std::string base = report::reportBaseName(input);
  // Two inputs of one base name would give one report: the first one stays.
  if (!baseNames.insert(platform::fileNameKey(base)).second) return fail("its report " + base + ".html was already made from another file");
  std::string bytes, error;
  if (!readWholeFile(input, bytes, error)) return fail(error);
  report::ReportRun run = report::decodeForReport(input, std::move(bytes), hasPalmExtension(input), overrides);
  if (!run.decoded) return fail(report::fileText(run.failure));
  if (!writeReportFile(options.outputFolder, base + ".html", report::reportHtml(run.data), error)) return fail(error);
  if (options.json && !writeReportFile(options.outputFolder, base + ".json", report::reportJson(run.data), error)) {
    return fail(error);
  }
  return run.failure.empty() || fail(run.failure);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "-o" || a == "--limits") {
      if (i + 1 >= argc) return usageError(std::string(a) + " needs a value");
      (a == "-o" ? options.outputFolder : options.limitsFile) = argv[++i];
    } else if (a == "--json") {
      options.json = true;
    } else if (a == "--") {
      for (++i; i < argc; ++i) options.inputs.emplace_back(argv[i]);
    } else if (a.size() > 1 && a[0] == '-') {
      return usageError("unknown option " + std::string(a));
    } else {
      options.inputs.emplace_back(a);
    }
  }
  if (options.inputs.empty()) return usageError("no data file given");

  report::LimitOverrides overrides{};
  if (!options.limitsFile.empty()) {
    std::string text, error;
    if (!readWholeFile(options.limitsFile, text, error)) return usageError(options.limitsFile + " " + error);
    report::LimitsFileResult limits = report::parseLimitsText(text, options.limitsFile);
    if (!limits.error.empty()) return usageError(limits.error);
    overrides = limits.overrides;
  }

  bool anyFailed = false;
  std::set<std::string> baseNames;
  for (const std::string& input : options.inputs) {
    try {
      if (!reportOne(input, options, overrides, baseNames)) anyFailed = true;
    } catch (const std::exception& unexpected) {
      std::fprintf(stderr, "torvix-report: %s: %s\n", report::nameText(input).c_str(), unexpected.what());
      anyFailed = true;
    }
  }
  return anyFailed ? 1 : 0;
}
