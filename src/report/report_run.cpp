/*
 * Decodes one input in memory, with a FlightCollector receiving the flights, and returns the
 * report's data together with the outcome of the decoding.
 */
#include "report/report_run.h"

#include "decoder/in_memory_decoding.h"
#include "platform/files.h"
#include "report/flight_collector.h"

namespace torvix::report {

std::string reportBaseName(const std::string& name) {
  std::string base(platform::fileNameOfPath(name));
  const std::size_t dot = base.find_last_of('.');
  // Only the last extension goes: "a.b.DAT" gives "a.b". A name whose only dot comes first, such
  // as ".DAT", is kept whole, as cutting it would leave nothing.
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

ReportRun decodeForReport(const std::string& name, std::string bytes, bool isPalmArchive,
                          const LimitOverrides& overrides) {
  ReportRun run;
  run.data.sourceName = name;
  FlightCollector collector(overrides, run.data);
  InMemoryDecoding decoding = decodeInMemory(name, std::move(bytes), isPalmArchive, collector);
  collector.takeHeader(decoding.header);
  run.decoded = decoding.decoded;
  run.failure = std::move(decoding.failure);
  // The report shows the flights the directory holds; the file still fails.
  if (run.decoded && decoding.directory.entriesLeftOut > 0) {
    // Set only when decoding succeeded, so the decoder's own reason for a failed file is not
    // overwritten.
    run.failure = "lists more than " + std::to_string(kMaxFlights) + " flights; the report holds the first " +
                  std::to_string(kMaxFlights);
  }
  return run;
}

}  // namespace torvix::report
