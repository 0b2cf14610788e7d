// Torvix: downloads an engine monitor's recorded flights and decodes them
// into spreadsheet files. Takes no arguments; works in the current directory.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "app/main_menu.h"
#include "app/program.h"
#include "core/errors.h"
#include "decoder/decode_data_file.h"
#include "decoder/flights_ahead.h"
#include "platform/clock.h"
#include "platform/serial_ports.h"
#include "platform/terminal.h"

int main(int argc, char**) {
  using namespace torvix;
  if (argc > 1) {
    std::fprintf(stderr, "torvix takes no arguments; start it in the folder that holds your data files.\n");
    return 2;
  }
  bool malformedDate = false;
  const std::optional<platform::LocalDateTime> csvDate = platform::sourceDateEpoch(malformedDate);
  if (malformedDate) {
    std::fprintf(stderr, "torvix: SOURCE_DATE_EPOCH must be whole seconds since 1970\n");
    return 2;
  }
  if (std::string problem = platform::terminalTypeProblem(std::getenv("TERM")); !problem.empty()) {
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
