// torvix-log: the engine logbook. Every flight of the data files added is
// stored once in an SQLite file or a PostgreSQL database, the cleaner of
// two copies kept; the logbook lists them and writes them back as data files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_line.h"
#include "core/whole_files.h"
#include "decoder/palm_archive.h"
#include "platform/files.h"
#include "logbook/logbook_add.h"
#include "logbook/logbook_export.h"
#include "logbook/logbook_list.h"
#include "logbook/logbook_open.h"
#include "logbook/trend_findings.h"
#include "logbook/trend_page.h"
#include "report/report_run.h"
#include "report/report_text.h"

namespace {

using namespace torvix;

// The command line's commands and options; the list in --help is made from
// the options.
constexpr Command kCommands[] = {{"add", true}, {"list", false}, {"export", false}, {"report", false}};
constexpr Option kOptions[] = {
    {"--db", "", "LOGBOOK",
     "the logbook: an SQLite file, or a PostgreSQL database\n"
     "as postgresql://USER@HOST/DBNAME (the password from\n"
     "~/.pgpass); default $TORVIX_LOG_DB, else torvix-log.sqlite"},
    {"--aircraft", "", "ID", "only that aircraft's flights (- for none)", "list export report"},
    {"--from", "", "DATE", "only flights from DATE (YYYY-MM-DD)", "export", &kDateValue},
    {"--to", "", "DATE", "only flights up to DATE (YYYY-MM-DD)", "export", &kDateValue},
    {"--output-dir", "-o", "DIR",
     "the folder export or report writes in (it must exist;\n"
     "report: the current folder without it)",
     "export report"},
    {"--json", "", "", "report also writes the figures and findings as JSON", "report"},
    kHelpOption,
    kVersionOption,
};
constexpr CommandLineRules kCommandLine{kOptions, kCommands};

constexpr const char* kUsageHead =
    "usage: torvix-log [--db LOGBOOK] add FILE...\n"
    "       torvix-log [--db LOGBOOK] list [--aircraft ID]\n"
    "       torvix-log [--db LOGBOOK] export [--aircraft ID] [--from DATE] [--to DATE] -o DIR\n"
    "       torvix-log [--db LOGBOOK] report [--aircraft ID] [-o DIR] [--json]\n"
    "Keeps an engine logbook: every flight of the data files (.DAT) and Palm\n"
    "archives (.PDB) added is stored once, however many downloads hold it.\n"
    "\n"
    "  add FILE...        store the flights of each file; of two copies of a\n"
    "                     flight the cleaner stays\n"
    "  list               one tab-separated line per stored flight: aircraft,\n"
    "                     flight, date, start, duration, rows, data file\n"
    "  export             write the stored flights back as data files in DIR,\n"
    "                     one per aircraft and download, E<YYMMDD>.DAT\n"
    "  report             one trend page per aircraft, <aircraft>-trends.html,\n"
    "                     with its findings (and with --json <aircraft>-trends.json)\n"
    "\n"
    "Options (those of a command after it):\n";

constexpr const char* kUsageTail =
    "\n"
    "Exit status: 0 when no file failed, 1 when any did, 2 for a usage error.\n";

const std::string kUsage = kUsageHead + optionList(kOptions) + kUsageTail;
const ProgramText kProgram{"torvix-log", kUsage};

struct Options {
  std::string database = "torvix-log.sqlite";
  std::string command;
  std::optional<std::string> outputFolder;
  logbook::FlightFilter filter;
  bool json = false;
  std::vector<std::string> inputs;
};

// What a command needs beyond the options it takes; a usage error's status
// when it is not there.
std::optional<int> checkCommand(const Options& options) {
  if (options.command == "add" && options.inputs.empty()) return usageError(kProgram, "no data file given");
  if (options.command == "export" && !options.outputFolder) return usageError(kProgram, "export needs -o DIR");
  if (options.outputFolder) {
    if (std::optional<std::string> problem = outputFolderProblem(*options.outputFolder)) {
      return usageError(kProgram, *problem);
    }
  }
  return std::nullopt;
}

std::optional<int> parseArguments(int argc, char** argv, Options& options) {
  CommandLine line;
  if (std::optional<int> status = readCommandLine(kProgram, kCommandLine, argc, argv, line)) return status;
  options.command = line.command;
  options.inputs = line.operands;
  if (std::optional<std::string> database = line.value("--db")) options.database = *database;
  if (std::optional<std::string> aircraft = line.value("--aircraft")) {
    options.filter.aircraft = *aircraft == "-" ? "" : *aircraft;
  }
  // The parser has checked the dates.
  if (std::optional<std::string> from = line.value("--from")) options.filter.fromDate = calendarDateKey(*from);
  if (std::optional<std::string> to = line.value("--to")) options.filter.toDate = calendarDateKey(*to);
  options.outputFolder = line.value("--output-dir");
  options.json = line.has("--json");
  if (std::optional<std::string> problem = logbook::logbookLocationProblem(options.database)) {
    return usageError(kProgram, *problem);
  }
  return checkCommand(options);
}

bool failed(const std::string& input, const std::string& why) {
  std::fprintf(stderr, "torvix-log: %s: %s\n", report::nameText(input).c_str(), why.c_str());
  return false;
}

bool addOne(logbook::LogbookStore& store, const std::string& input) {
  std::string bytes, error;
  if (!readWholeFile(input, bytes, error)) return failed(input, error);
  const logbook::AddResult result = logbook::addInput(store, input, std::move(bytes), hasPalmExtension(input));
  if (!result.logbookFailure.empty()) return failed(input, result.logbookFailure);
  if (!result.stored) return failed(input, report::fileText(result.failure));
  std::printf("%s\n", logbook::addLine(report::nameText(input), result.counts).c_str());
  std::fflush(stdout);
  return result.failure.empty() || failed(input, result.failure);
}

int runAdd(logbook::LogbookStore& store, const Options& options) {
  bool anyFailed = false;
  for (const std::string& input : options.inputs) {
    if (!addOne(store, input)) anyFailed = true;
  }
  return anyFailed ? 1 : 0;
}

int runList(logbook::LogbookStore& store, const Options& options) {
  for (const logbook::ListedFlight& flight : store.listFlights(options.filter)) {
    std::printf("%s\n", logbook::listLine(flight).c_str());
  }
  return 0;
}

// One line per file written: "E240105.DAT: 12 flights".
int runExport(logbook::LogbookStore& store, const Options& options) {
  platform::FileSystem folder(*options.outputFolder);
  const logbook::ExportResult result = logbook::writeExport(folder, store.flightsForExport(options.filter));
  for (const logbook::ExportedFile& file : result.files) {
    std::printf("%s: %zu %s\n", report::nameText(folder.pathOf(file.name)).c_str(), file.flights,
                file.flights == 1 ? "flight" : "flights");
  }
  if (result.failure.empty()) return 0;
  std::fprintf(stderr, "torvix-log: %s\n", report::nameText(result.failure).c_str());
  return 1;
}

// One page (and JSON) per aircraft of the flights asked for.
int runReport(logbook::LogbookStore& store, const Options& options) {
  const std::string folder = options.outputFolder.value_or(".");
  std::map<std::string, std::vector<logbook::TrendFlight>> byAircraft;
  for (logbook::TrendFlight& flight : store.trendFlights(options.filter)) {
    byAircraft[flight.listed.aircraft].push_back(std::move(flight));
  }
  bool anyFailed = false;
  for (const auto& [aircraft, flights] : byAircraft) {
    const std::vector<logbook::Finding> findings = logbook::findTrends(flights);
    const std::string base = logbook::trendsBaseName(aircraft);
    std::string error;
    bool written = writeReportFile(folder, base + ".html", logbook::trendsHtml(aircraft, flights, findings), error);
    if (written && options.json) {
      written = writeReportFile(folder, base + ".json", logbook::trendsJson(aircraft, flights, findings), error);
    }
    if (!written) {
      std::fprintf(stderr, "torvix-log: %s\n", report::nameText(error).c_str());
      anyFailed = true;
    }
  }
  return anyFailed ? 1 : 0;
}

int run(logbook::LogbookStore& store, const Options& options) {
  if (options.command == "report") return runReport(store, options);
  if (options.command == "add") return runAdd(store, options);
  if (options.command == "list") return runList(store, options);
  return runExport(store, options);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const char* fromEnvironment = std::getenv("TORVIX_LOG_DB"); fromEnvironment && *fromEnvironment) {
    options.database = fromEnvironment;
  }
  if (std::optional<int> status = parseArguments(argc, argv, options)) return *status;
  try {
    // Only add makes a logbook; the other commands read one that exists.
    const logbook::WhenMissing missing =
        options.command == "add" ? logbook::WhenMissing::Create : logbook::WhenMissing::Refuse;
    std::unique_ptr<logbook::LogbookStore> store = logbook::openLogbook(options.database, missing);
    return run(*store, options);
  } catch (const logbook::StoreError& error) {
    std::fprintf(stderr, "torvix-log: %s\n", error.message.c_str());
  } catch (const std::exception& unexpected) {
    std::fprintf(stderr, "torvix-log: %s\n", unexpected.what());
  }
  return 1;
}
