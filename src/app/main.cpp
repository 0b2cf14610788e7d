// Torvix: downloads an engine monitor's recorded flights and decodes them
// into spreadsheet files. Takes no arguments but --help and --version; works
// in the current directory, on a terminal.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "app/main_menu.h"
#include "app/program.h"
#include "core/command_line.h"
#include "core/errors.h"
#include "decoder/decode_data_file.h"
#include "decoder/flights_ahead.h"
#include "platform/clock.h"
#include "platform/serial_ports.h"
#include "platform/terminal.h"

namespace {

// It takes only the options every program takes; the list in --help is
// made from them.
constexpr torvix::Option kOptions[] = {torvix::kHelpOption, torvix::kVersionOption};
constexpr torvix::CommandLineRules kCommandLine{kOptions};

constexpr const char* kUsageHead =
    "usage: torvix\n"
    "Downloads an engine monitor's recorded flights over a serial line and decodes\n"
    "data files (.DAT) and Palm archives (.PDB) into one CSV file per flight and a\n"
    "summary, from a menu on the terminal. Works in the current folder: start it\n"
    "in the folder that holds your data files. Takes no other arguments.\n"
    "\n";

constexpr const char* kUsageTail =
    "\n"
    "Standard input and output must be a terminal; torvix-decode decodes without\n"
    "one. Exit status: 0 at the menu's end, 1 when the program could not start or\n"
    "ended on an error, 2 for a usage error, 128 + the signal's number when\n"
    "SIGINT, SIGTERM or SIGHUP ended it.\n";

const std::string kUsage = kUsageHead + torvix::optionList(kOptions) + kUsageTail;
const torvix::ProgramText kProgram{"torvix", kUsage};

// Why the program cannot run its menu here: a terminal it cannot draw on,
// or standard input or output that is no terminal. Empty when it can.
std::string terminalProblem() {
  std::string problem = torvix::platform::terminalTypeProblem(std::getenv("TERM"));
  if (problem.empty()) problem = torvix::platform::terminalStreamsProblem();
  return problem;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace torvix;
  // Answered before the terminal is looked at: they need none. Only alone,
  // though: anything else on the line (a folder's name, an option of
  // another program) gets the hint where to start it.
  if (argc == 2) {
    const std::string_view only[] = {argv[1]};
    const CommandLine line = parseCommandLine(kCommandLine, only);
    if (!line.answer.empty()) return *answerHelpOrVersion(kProgram, line.answer);
  }
  if (argc > 1) {
    return usageError(kProgram,
                      "takes no arguments but --help or --version; start it in the folder that holds your data files");
  }
  bool malformedDate = false;
  const std::optional<platform::LocalDateTime> csvDate = platform::sourceDateEpoch(malformedDate);
  if (malformedDate) return usageError(kProgram, "SOURCE_DATE_EPOCH must be whole seconds since 1970");
  if (std::string problem = terminalProblem(); !problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  platform::installTerminationHandlers();
  platform::SystemClock clock;
  int status = 0;
  std::string lastWords;
  std::string failure;
  std::string cutShort;  // the flight file an early end left cut short
  {
    platform::Terminal terminal;
    Program program(terminal, clock);
    program.decodeOptions.aheadWorkers = defaultAheadThreads();
    platform::SystemSerialPorts serialPorts;
    program.download.serialPorts = &serialPorts;
    program.csv.fixedDate = csvDate;
    terminal.attach(program.core.screen);
    try {
      startProgram(program);
      runMainMenu(program);
      showEndOfProgram(program);
    } catch (const FatalEnd&) {
      status = 1;
      cutShort = cutShortNotice(program.csv);
    } catch (const platform::LeaveRequested&) {
      status = 0;  // Esc on the "too small" screen: the user's own way out
    } catch (const platform::TerminationRequested& request) {
      status = 128 + request.signal;
      cutShort = cutShortNotice(program.csv);
    } catch (const std::exception& unexpected) {
      // Not a failure the handler knows (out of memory, say): still leave
      // the terminal as it was found and say what happened.
      status = 1;
      failure = std::string("torvix: ") + unexpected.what() + "\n";
      cutShort = cutShortNotice(program.csv);
    }
    // Whatever ended the program, every file still open is flushed and closed.
    program.core.files.closeAll();
    program.core.screen.setObserver(nullptr);
    terminal.restore();
    lastWords = platform::screenTranscript(program.core.screen, terminal.unicode(), terminal.columns());
  }
  // The last words stay visible on the normal screen.
  std::fwrite(lastWords.data(), 1, lastWords.size(), stdout);
  std::fflush(stdout);  // the lines below come after them
  std::fputs(failure.c_str(), stderr);
  if (!cutShort.empty()) std::fprintf(stderr, "%s\n", cutShort.c_str());
  return status;
}
