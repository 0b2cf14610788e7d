// torvix-log: the engine logbook. Every flight of the data files added is
// stored once in an SQLite file or a PostgreSQL database, the cleaner of
// two copies kept; the logbook lists them and writes them back as data files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

constexpr const char* kUsage =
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
    "  --db LOGBOOK       the logbook: an SQLite file, or a PostgreSQL database\n"
    "                     as postgresql://USER@HOST/DBNAME (the password from\n"
    "                     ~/.pgpass); default $TORVIX_LOG_DB, else torvix-log.sqlite\n"
    "  --aircraft ID      only that aircraft's flights (- for none)\n"
    "  --from DATE, --to DATE\n"
    "                     only flights from or up to DATE (YYYY-MM-DD)\n"
    "  -o DIR, --output-dir DIR\n"
    "                     the folder export or report writes in (it must exist;\n"
    "                     report: the current folder without it)\n"
    "  --json             report also writes the figures and findings as JSON\n"
    "  -h, --help         show this text\n"
    "      --version      show the program's version\n"
    "\n"
    "Exit status: 0 when no file failed, 1 when any did, 2 for a usage error.\n";

constexpr ProgramText kProgram{"torvix-log", kUsage};

struct Options {
  std::string database = "torvix-log.sqlite";
  std::string command;
  std::optional<std::string> outputFolder;
  logbook::FlightFilter filter;
  bool json = false;
  std::vector<std::string> inputs;
};

// "2024-01-05" as a dateKey number, or nothing for any other text.
std::optional<std::int64_t> parseDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  std::int64_t key = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 4 || i == 7) continue;
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    key = key * 10 + (text[i] - '0');
  }
  const std::int64_t month = key / 100 % 100, day = key % 100;
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  return key;
}

// The value of an option that takes one. Returns a usage error's status
// when the value is missing or not what the option takes.
std::optional<int> takeValue(std::string_view option, const std::string& value, Options& options) {
  if (option == "--db") {
    options.database = value;
  } else if (option == "--aircraft") {
    options.filter.aircraft = value == "-" ? "" : value;
  } else if (option == "-o" || option == "--output-dir") {
    options.outputFolder = value;
  } else {
    const std::optional<std::int64_t> date = parseDate(value);
    if (!date) return usageError(kProgram, std::string(option) + " takes a date as YYYY-MM-DD, not " + value);
    (option == "--from" ? options.filter.fromDate : options.filter.toDate) = date;
  }
  return std::nullopt;
}

bool takesValue(std::string_view a) {
  return a == "--db" || a == "--aircraft" || a == "-o" || a == "--output-dir" || a == "--from" || a == "--to";
}

// Which options the command takes; a usage error's status when it is given
// one it does not.
std::optional<int> checkCommand(const Options& options) {
  const bool filtered = options.filter.aircraft || options.filter.fromDate || options.filter.toDate;
  if (options.command == "add") {
    if (options.inputs.empty()) return usageError(kProgram, "no data file given");
    if (filtered || options.outputFolder) return usageError(kProgram, "add takes no --aircraft, --from, --to or -o");
  } else if (options.command == "list") {
    if (!options.inputs.empty()) return usageError(kProgram, "list takes no files");
    if (options.filter.fromDate || options.filter.toDate || options.outputFolder) {
      return usageError(kProgram, "list takes no --from, --to or -o");
    }
  } else if (options.command == "export") {
    if (!options.inputs.empty()) return usageError(kProgram, "export takes no files");
    if (!options.outputFolder) return usageError(kProgram, "export needs -o DIR");
    if (std::optional<std::string> problem = outputFolderProblem(*options.outputFolder)) {
      return usageError(kProgram, *problem);
    }
  } else if (options.command == "report") {
    if (!options.inputs.empty()) return usageError(kProgram, "report takes no files");
    if (options.filter.fromDate || options.filter.toDate) return usageError(kProgram, "report takes no --from or --to");
    if (options.outputFolder) {
      if (std::optional<std::string> problem = outputFolderProblem(*options.outputFolder)) {
        return usageError(kProgram, *problem);
      }
    }
  } else {
    return usageError(kProgram, "unknown command " + options.command);
  }
  if (options.json && options.command != "report") return usageError(kProgram, "only report takes --json");
  return std::nullopt;
}

std::optional<int> parseArguments(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (std::optional<int> answered = answerHelpOrVersion(kProgram, a)) return answered;
    if (takesValue(a)) {
      if (i + 1 >= argc) return usageError(kProgram, std::string(a) + " needs a value");
      if (std::optional<int> status = takeValue(a, argv[++i], options)) return status;
    } else if (a.starts_with("--output-dir=")) {
      options.outputFolder = std::string(a.substr(std::strlen("--output-dir=")));
    } else if (a == "--json") {
      options.json = true;
    } else if (a == "--") {
      for (++i; i < argc; ++i) options.inputs.emplace_back(argv[i]);
    } else if (a.size() > 1 && a[0] == '-') {
      return usageError(kProgram, "unknown option " + std::string(a));
    } else if (options.command.empty()) {
      options.command = a;
    } else {
      options.inputs.emplace_back(a);
    }
  }
  if (options.command.empty()) return usageError(kProgram, "no command given (add, list, export or report)");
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
