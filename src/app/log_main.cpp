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
constexpr Command kCommands[] = {{"add", true}, {"list", false}, {"export", false}, {"report", false}, {"upgrade", false}};
// The last string of a row names the commands that take the option, as "list export report" does
// for --aircraft. The two date rows add a value kind, so a malformed date is refused while the
// line is read and parseArguments can convert it unchecked.
constexpr Option kOptions[] = {
    {"--db", "", "LOGBOOK",
     "the logbook: an SQLite file, or a PostgreSQL database\n"
     "as postgresql://USER@HOST/DBNAME (the password from\n"
     "~/.pgpass); default $TORVIX_LOG_DB, else torvix-log.sqlite"},
    {"--aircraft", "", "ID", "only that aircraft's flights", "list export report"},
    {"--no-aircraft", "", "", "only the flights without an aircraft number", "list export report"},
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

// The command forms and descriptions are written by hand, unlike the option list: a change to
// kCommands, or to which command takes an option, has to be repeated here.
constexpr const char* kUsageHead =
    "usage: torvix-log [--db LOGBOOK] add FILE...\n"
    "       torvix-log [--db LOGBOOK] list [--aircraft ID | --no-aircraft]\n"
    "       torvix-log [--db LOGBOOK] export [--aircraft ID | --no-aircraft] [--from DATE] [--to DATE] -o DIR\n"
    "       torvix-log [--db LOGBOOK] report [--aircraft ID | --no-aircraft] [-o DIR] [--json]\n"
    "       torvix-log [--db LOGBOOK] upgrade\n"
    "Keeps an engine logbook: every flight of the data files (.DAT) and Palm\n"
    "archives (.PDB) added is stored once, however many downloads hold it.\n"
    "\n"
    "  add FILE...        store the flights of each file; of two copies of a\n"
    "                     flight the cleaner stays\n"
    "  list               one tab-separated line per stored flight: aircraft,\n"
    "                     flight, date, start, duration, rows, data file, the\n"
    "                     kinds of its findings (tabs, line ends, control bytes\n"
    "                     and \\ escaped)\n"
    "  export             write the stored flights back as data files in DIR,\n"
    "                     one per aircraft and download, E<YYMMDD>.DAT\n"
    "  report             one trend page per aircraft, <aircraft>-trends.html,\n"
    "                     with its findings and each flight's story (and with\n"
    "                     --json <aircraft>-trends.json); a line per file written\n"
    "  upgrade            bring a logbook an older torvix-log wrote to this one's\n"
    "                     version (add does so too)\n"
    "\n"
    "Options (those of a command after it):\n";

constexpr const char* kUsageTail =
    "\n"
    "Exit status: 0 when no file failed, 1 when any did (or no stored flight\n"
    "matched the flights asked for), 2 for a usage error.\n";

const std::string kUsage = kUsageHead + optionList(kOptions) + kUsageTail;
const ProgramText kProgram{"torvix-log", kUsage};

// Filled in by main and parseArguments, then passed on as const to the command that runs.
struct Options {
  std::string database = "torvix-log.sqlite";  // else TORVIX_LOG_DB's, else --db's
  std::string command;
  // Absence matters here: export is refused without a folder, while report falls back to "." and
  // prints bare file names.
  std::optional<std::string> outputFolder;
  // The aircraft in it has three states: unset for all flights, "" for those without an aircraft
  // number, otherwise the ID asked for.
  logbook::FlightFilter filter;
  bool json = false;
  std::vector<std::string> inputs;
};

// What a command needs beyond the options it takes; a usage error's status
// when it is not there.
std::optional<int> checkCommand(const Options& options) {
  if (options.command == "add" && options.inputs.empty()) return usageError(kProgram, "no data file given");
  if (options.command == "export" && !options.outputFolder) return usageError(kProgram, "export needs -o DIR");
  // Checked for whichever command was given a folder, and before main opens the logbook, so a bad
  // folder ends the run with no logbook touched.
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
  // Assigned only when --db is given, so that the environment's value or the built-in default,
  // already in place, otherwise stands.
  if (std::optional<std::string> database = line.value("--db")) options.database = *database;
  if (line.has("--aircraft") && line.has("--no-aircraft")) {
    return usageError(kProgram, "--aircraft and --no-aircraft exclude each other");
  }
  options.filter.aircraft = line.value("--aircraft");
  // Has to follow the line above, which would reset the filter to unset. The empty string is a
  // value of its own and still counts as a filter in asksForSome.
  if (line.has("--no-aircraft")) options.filter.aircraft = "";
  // The parser has checked the dates.
  if (std::optional<std::string> from = line.value("--from")) options.filter.fromDate = calendarDateKey(*from);
  if (std::optional<std::string> to = line.value("--to")) options.filter.toDate = calendarDateKey(*to);
  options.outputFolder = line.value("--output-dir");
  options.json = line.has("--json");
  // Checked once the name is settled, so it covers the default and the environment's name as well
  // as --db's. This is where an empty TORVIX_LOG_DB is turned away.
  if (std::optional<std::string> problem = logbook::logbookLocationProblem(options.database)) {
    return usageError(kProgram, *problem);
  }
  return checkCommand(options);
}

// The result is always false, so that a caller can report and fail in one return statement, or
// after || as addOne does at its end.
bool failed(const std::string& input, const std::string& why) {
  std::fprintf(stderr, "torvix-log: %s: %s\n", report::nameText(input).c_str(), why.c_str());
  return false;
}

// Stores one input and returns false when anything about it failed. A file can be stored and fail
// as well: its counts then go to standard output and its failure to standard error.
bool addOne(logbook::LogbookStore& store, const std::string& input) {
  std::string bytes, error;
  if (!readWholeFile(input, bytes, error)) return failed(input, error);
  // The bytes are moved, not copied, so `bytes` must not be read after this call.
  const logbook::AddResult result = logbook::addInput(store, input, std::move(bytes), hasPalmExtension(input));
  // A failure of the logbook itself is looked at first, then a file of which nothing was stored;
  // neither prints a line of counts.
  if (!result.logbookFailure.empty()) return failed(input, result.logbookFailure);
  if (!result.stored) return failed(input, report::fileText(result.failure));
  std::printf("%s\n", logbook::addLine(report::nameText(input), result.counts).c_str());
  // Flushed now so that the counts come before a failure reported just below, even when standard
  // output is a buffered pipe.
  std::fflush(stdout);
  return result.failure.empty() || failed(input, result.failure);
}

int runAdd(logbook::LogbookStore& store, const Options& options) {
  bool anyFailed = false;
  // A failed input does not stop the ones after it. An exception does: nothing here catches it, so
  // it ends the loop and main reports it.
  for (const std::string& input : options.inputs) {
    if (!addOne(store, input)) anyFailed = true;
  }
  return anyFailed ? 1 : 0;
}

// Tests whether an aircraft was set, not what it holds, so --no-aircraft, stored as "", counts as
// asking for some flights.
bool asksForSome(const logbook::FlightFilter& filter) {
  return filter.aircraft || filter.fromDate || filter.toDate;
}

// Flights asked for that the logbook does not hold: said, and status 1.
// An empty logbook listed whole is no failure.
bool noneMatched(logbook::LogbookStore& store, const Options& options) {
  // Returning false sends the caller on with its empty list: a plain `list` of an empty logbook
  // prints nothing and exits with 0.
  if (!asksForSome(options.filter)) return false;
  std::fprintf(stderr, "torvix-log: %s\n", logbook::noFlightsText(options.filter, store.storedAircraft()).c_str());
  return true;
}

int runList(logbook::LogbookStore& store, const Options& options) {
  const std::vector<logbook::ListedFlight> flights = store.listFlights(options.filter);
  if (flights.empty() && noneMatched(store, options)) return 1;
  for (const logbook::ListedFlight& flight : flights) std::printf("%s\n", logbook::listLine(flight).c_str());
  return 0;
}

// One line per file written: "E240105.DAT: 12 flights".
int runExport(logbook::LogbookStore& store, const Options& options) {
  // The folder is dereferenced without a test because checkCommand has already refused an export
  // without -o.
  platform::FileSystem folder(*options.outputFolder);
  const std::vector<logbook::StoredFlight> flights = store.flightsForExport(options.filter);
  if (flights.empty() && noneMatched(store, options)) return 1;
  const logbook::ExportResult result = logbook::writeExport(folder, flights);
  // The files are listed before the failure is looked at, so those reported as written are named
  // even when the export then ends with status 1.
  for (const logbook::ExportedFile& file : result.files) {
    std::printf("%s: %zu %s\n", report::nameText(folder.pathOf(file.name)).c_str(), file.flights,
                file.flights == 1 ? "flight" : "flights");
  }
  if (result.failure.empty()) return 0;
  std::fprintf(stderr, "torvix-log: %s\n", report::nameText(result.failure).c_str());
  return 1;
}

// The path of a file written into `folder`, as the folder was given.
std::string writtenPath(const std::optional<std::string>& folder, const std::string& name) {
  // With folder "out" the name "A.html" gives "out/A.html", and "out/" gives the same, without a
  // second slash. Without a folder the bare name is returned, although the file is written in ".".
  if (!folder) return name;
  return *folder + (folder->ends_with('/') ? "" : "/") + name;
}

// Writes one file of the report and says so on standard output.
bool writeAndSay(const Options& options, const std::string& name, const std::string& content, std::string& error) {
  // On failure nothing is printed here: the reason is left in `error` for runReport to report, and
  // no path is claimed for a file that was not written.
  if (!writeReportFile(options.outputFolder.value_or("."), name, content, error)) return false;
  std::printf("%s\n", report::nameText(writtenPath(options.outputFolder, name)).c_str());
  std::fflush(stdout);
  return true;
}

// One page (and JSON) per aircraft of the flights asked for.
int runReport(logbook::LogbookStore& store, const Options& options) {
  // The map gathers each aircraft's flights in the order the store gave them and makes the pages
  // come out sorted by aircraft. Flights without a number share the key "".
  std::map<std::string, std::vector<logbook::TrendFlight>> byAircraft;
  for (logbook::TrendFlight& flight : store.trendFlights(options.filter)) {
    // The key is looked up before push_back moves the flight, so the aircraft's name is still
    // there to be read.
    byAircraft[flight.listed.aircraft].push_back(std::move(flight));
  }
  if (byAircraft.empty() && noneMatched(store, options)) return 1;
  bool anyFailed = false;
  for (const auto& [aircraft, flights] : byAircraft) {
    // Worked out once per aircraft and given to both writers, so the page and the JSON hold the
    // same findings.
    const std::vector<logbook::Finding> findings = logbook::findTrends(flights);
    const std::string base = logbook::trendsBaseName(aircraft);
    std::string error;
    bool written = writeAndSay(options, base + ".html", logbook::trendsHtml(aircraft, flights, findings), error);
    // The JSON is tried only after its page was written. A failed page thus gives one error line,
    // and the loop still goes on to the next aircraft.
    if (written && options.json) {
      written = writeAndSay(options, base + ".json", logbook::trendsJson(aircraft, flights, findings), error);
    }
    if (!written) {
      std::fprintf(stderr, "torvix-log: %s\n", report::nameText(error).c_str());
      anyFailed = true;
    }
  }
  return anyFailed ? 1 : 0;
}

// "torvix-log.sqlite: version 1 upgraded to version 2"
int runUpgrade(const Options& options, const logbook::SchemaVersions& versions) {
  // Changes nothing itself: openLogbook has done its work by now, and this reports the version it
  // found and the one it left. Found 1 and now 2 gives the "upgraded" line; 2 and 2 gives "nothing
  // to upgrade".
  const std::string where = report::nameText(options.database);
  if (versions.found == versions.now) {
    std::printf("%s: version %d, the newest: nothing to upgrade\n", where.c_str(), versions.now);
  } else {
    std::printf("%s: version %d upgraded to version %d\n", where.c_str(), versions.found, versions.now);
  }
  return 0;
}

logbook::LogbookUse useOf(const std::string& command) {
  if (command == "add") return logbook::LogbookUse::Add;  // only add makes a logbook
  if (command == "upgrade") return logbook::LogbookUse::Upgrade;
  // Left for list, export and report. A new command that stores flights needs its own line above,
  // or its logbook is opened for reading.
  return logbook::LogbookUse::Read;
}

int run(logbook::LogbookStore& store, const Options& options) {
  if (options.command == "report") return runReport(store, options);
  if (options.command == "add") return runAdd(store, options);
  if (options.command == "list") return runList(store, options);
  // Export is what remains, since main handles upgrade before calling this. A command added to
  // kCommands without a branch here would run as an export, which needs a folder.
  return runExport(store, options);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // Set but empty, it is a usage error (parseArguments): a script's unset
  // variable never sends its flights to a logbook of another name.
  if (const char* fromEnvironment = std::getenv("TORVIX_LOG_DB")) options.database = fromEnvironment;
  if (std::optional<int> status = parseArguments(argc, argv, options)) return *status;
  try {
    logbook::SchemaVersions versions;
    // Opened after the whole command line was accepted, so a usage error never creates a logbook.
    // The call also fills `versions`, which runUpgrade needs.
    std::unique_ptr<logbook::LogbookStore> store =
        logbook::openLogbook(options.database, useOf(options.command), &versions);
    if (options.command == "upgrade") return runUpgrade(options, versions);
    return run(*store, options);
  } catch (const logbook::StoreError& error) {
    std::fprintf(stderr, "torvix-log: %s\n", error.message.c_str());
  } catch (const std::exception& unexpected) {
    std::fprintf(stderr, "torvix-log: %s\n", unexpected.what());
  }
  // Reached only from the two handlers above, after the error was printed: a logbook that cannot
  // be opened or used gives status 1, not the 2 of a usage error.
  return 1;
}
