/*
 * Builds the whole summary text in memory, one line per directory entry, and only then turns to
 * the disk, where a replacing file takes the text and is committed last. The writer and the search
 * for clashing summaries derive the name through the same function, so they agree on which data
 * files share one.
 */
#include "output/flight_summary.h"

#include <algorithm>
#include <map>

#include "core/file_work.h"
#include "core/errors.h"
#include "core/file_ops.h"
#include "output/text_formats.h"
#include "platform/files.h"

namespace torvix {

std::string summaryFileName(std::string_view dataFile) {
  // The directory goes first: in "a.b/R1.DAT" its dot would otherwise end the name at "a" instead
  // of "R1".
  dataFile = platform::fileNameOfPath(dataFile);
  return std::string(dataFile.substr(0, dataFile.find('.'))) + ".TXT";
}

std::vector<std::size_t> firstWithSameSummary(std::span<const std::string> dataFiles) {
  std::map<std::string, std::size_t> firstByName;
  std::vector<std::size_t> first;
  first.reserve(dataFiles.size());
  // try_emplace leaves an existing entry alone, so the earliest index comes back: R1.DAT, R2.DAT,
  // R1.X.DAT give 0, 1, 0.
  for (std::size_t i = 0; i < dataFiles.size(); ++i)
    first.push_back(firstByName.try_emplace(platform::fileNameKey(summaryFileName(dataFiles[i])), i).first->second);
  return first;
}

void writeFlightSummary(const FileWork& work, std::string_view dataFileName, std::span<const FlightTableRow> flights,
                        const std::array<std::string, kMaxFlights>& durations) {
  // Entries past kMaxFlights get no line, since durations has no element for them.
  const std::size_t count = std::min<std::size_t>(flights.size(), kMaxFlights);
  std::string lines;
  for (std::size_t i = 0; i < count; ++i) {
    const FlightTableRow& row = flights[i];
    lines += "Flt# " + plainNumberText(row.flightNumber) + " - " + work.naming.flightFileName[i] + " " + durations[i] +
             "  " + formatDate(row.month, row.day, row.year) + " " + formatClockTime(row.hour, row.minute, row.second) +
             "   Interval " + plainNumberText(row.intervalSeconds) + " Sec" + work.shared.lineEnd;
  }

  const std::string name = summaryFileName(dataFileName);
  if (work.files.sameFile(dataFileName, name)) {
    // A data file named like its summary (R1.TXT) is never overwritten by it.
    reportFileFailure(work.errors, "No summary written: " + name + " is the data file itself");
    return;
  }
  platform::ReplacingFile summary(work.files);
  if (ErrorCode code = summary.open(name); code != ErrorCode::None) {
    reportFileFailure(work.errors, cannotCreateText(name, code));
    return;
  }
  ErrorCode code = summary.file().write(lines);
  if (code != ErrorCode::None) {
    // Fatal codes end here as for any write; one the handler lets pass
    // still leaves the summary unwritten, and the earlier one in place.
    reportFailure(work.errors, code, ErrorLocation::WriteSummary);
  } else {
    // Reached only after a successful write; a failed commit shares the report below.
    code = summary.commit();
  }
  if (code != ErrorCode::None) reportFileFailure(work.errors, cannotCreateText(name, code));
}

}  // namespace torvix
