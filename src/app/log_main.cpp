// torvix-log: the engine logbook. Every flight of the data files added is
// stored once in an SQLite file, the cleaner of two copies kept; the
// logbook lists them and writes them back as data files.
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_line.h"
#include "decoder/palm_archive.h"
#include "logbook/logbook_add.h"
#include "logbook/logbook_list.h"
#include "logbook/sqlite_store.h"
#include "report/report_run.h"
#include "report/report_text.h"

namespace {

using namespace torvix;

constexpr const char* kUsage =
    "usage: torvix-log [--db PATH] add FILE...\n"
    "       torvix-log [--db PATH] list [--aircraft ID]\n"
    "Keeps an engine logbook: every flight of the data files (.DAT) and Palm\n"
    "archives (.PDB) added is stored once, however many downloads hold it.\n"
    "\n"
    "  add FILE...        store the flights of each file; of two copies of a\n"
    "                     flight the cleaner stays\n"
    "  list               one tab-separated line per stored flight: aircraft,\n"
    "                     flight, date, start, duration, rows, data file\n"
    "  --db PATH          the logbook (default torvix-log.sqlite)\n"
    "  --aircraft ID      only that aircraft's flights (- for none)\n"
    "  -h, --help         show this text\n"
    "      --version      show the program's version\n"
    "\n"
    "Exit status: 0 when no file failed, 1 when any did, 2 for a usage error.\n";

constexpr ProgramText kProgram{"torvix-log", kUsage};

struct Options {
  std::string database = "torvix-log.sqlite";
  std::string command;
  std::optional<std::string> aircraft;
  std::vector<std::string> inputs;
};

std::optional<int> parseArguments(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (std::optional<int> answered = answerHelpOrVersion(kProgram, a)) return answered;
    if (a == "--db" || a == "--aircraft") {
      if (i + 1 >= argc) return usageError(kProgram, std::string(a) + " needs a value");
      const std::string value = argv[++i];
      if (a == "--db") {
        options.database = value;
      } else {
        options.aircraft = value == "-" ? "" : value;
      }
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
  if (options.command.empty()) return usageError(kProgram, "no command given (add or list)");
  if (options.command == "add") {
    if (options.inputs.empty()) return usageError(kProgram, "no data file given");
    if (options.aircraft) return usageError(kProgram, "add takes no --aircraft");
  } else if (options.command == "list") {
    if (!options.inputs.empty()) return usageError(kProgram, "list takes no files");
  } else {
    return usageError(kProgram, "unknown command " + options.command);
  }
  return std::nullopt;
}

bool failed(const std::string& input, const std::string& why) {
  std::fprintf(stderr, "torvix-log: %s: %s\n", report::nameText(input).c_str(), why.c_str());
  return false;
}

bool addOne(logbook::LogbookStore& store, const std::string& input) {
  std::string bytes, error;
  if (!report::readWholeFile(input, bytes, error)) return failed(input, error);
  const logbook::AddResult result = logbook::addInput(store, input, std::move(bytes), hasPalmExtension(input));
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
  logbook::FlightFilter filter;
  filter.aircraft = options.aircraft;
  for (const logbook::ListedFlight& flight : store.listFlights(filter)) {
    std::printf("%s\n", logbook::listLine(flight).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (std::optional<int> status = parseArguments(argc, argv, options)) return *status;
  try {
    std::unique_ptr<logbook::LogbookStore> store = logbook::openSqliteLogbook(options.database);
    return options.command == "add" ? runAdd(*store, options) : runList(*store, options);
  } catch (const logbook::StoreError& error) {
    std::fprintf(stderr, "torvix-log: %s\n", error.message.c_str());
  } catch (const std::exception& unexpected) {
    std::fprintf(stderr, "torvix-log: %s\n", unexpected.what());
  }
  return 1;
}
