#include "output/flight_summary.h"

#include <algorithm>

#include "output/text_formats.h"
#include "shell/file_ops.h"
#include "shell/program.h"

namespace torvix {

namespace {
constexpr ErrorLocation kCreateSummary = 4201;
constexpr ErrorLocation kWriteSummary = 4202;
constexpr ErrorLocation kCloseSummary = 4203;
}  // namespace

std::string summaryFileName(std::string_view selectedFile) {
  if (const auto slash = selectedFile.find_last_of('/'); slash != std::string_view::npos) {
    selectedFile.remove_prefix(slash + 1);
  }
  return std::string(selectedFile.substr(0, selectedFile.find('.'))) + ".TXT";
}

void writeFlightSummary(Program& program) {
  const SharedState& s = program.shared;
  const DecoderState& decoder = program.decoder;
  const std::size_t count = std::min<std::size_t>(decoder.directory.entries.size(), kMaxFlights);

  std::string lines;
  for (std::size_t i = 0; i < count; ++i) {
    const FlightTableRow& row = decoder.flightTable[i];
    lines += "Flt# " + numberText(row.flightNumber) + " - " + program.naming.flightFileName[i] + " " +
             program.output.flightDurationText[i] + "  " + formatDate(row.month, row.day, row.year) + " " +
             formatClockTime(row.hour, row.minute, row.second) + "   Interval " + numberText(row.intervalSeconds) +
             " Sec" + s.lineEnd;
  }

  platform::File file;
  if (!openFile(program, file, summaryFileName(s.selectedFile), platform::OpenMode::Create, kCreateSummary)) return;
  writeFile(program, file, lines, kWriteSummary);
  closeFile(program, file, kCloseSummary);
}

}  // namespace torvix
