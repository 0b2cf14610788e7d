#include "report/report_run.h"

#include "decoder/in_memory_decoding.h"
#include "platform/files.h"
#include "report/flight_collector.h"

namespace torvix::report {

std::string reportBaseName(const std::string& name) {
  std::string base(platform::fileNameOfPath(name));
  const std::size_t dot = base.find_last_of('.');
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
    run.failure = "lists more than " + std::to_string(kMaxFlights) + " flights; the report holds the first " +
                  std::to_string(kMaxFlights);
  }
  return run;
}

bool writeReportFile(const std::string& folder, const std::string& name, const std::string& text,
                     std::string& error) {
  platform::FileSystem out(folder);
  platform::ReplacingFile file(out);
  ErrorCode code = file.open(name);
  if (code == ErrorCode::None) code = file.file().write(text);
  if (code == ErrorCode::None) code = file.commit();
  if (code != ErrorCode::None) {
    error = out.pathOf(name) + " cannot be written: " + errorCodeText(code);
    return false;
  }
  return true;
}

bool readWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  platform::FileSystem disk(".");
  platform::File file;
  if (ErrorCode code = disk.open(file, path, platform::OpenMode::Read); code != ErrorCode::None) {
    error = "cannot be opened: " + std::string(errorCodeText(code));
    return false;
  }
  bytes.clear();
  char block[1 << 16];
  for (;;) {
    std::size_t got = 0;
    if (ErrorCode code = file.read(block, sizeof block, got); code != ErrorCode::None) {
      error = "cannot be read: " + std::string(errorCodeText(code));
      return false;
    }
    if (got == 0) break;
    bytes.append(block, got);
  }
  ignoreFailure(file.close(), "read only, and read to its end");
  return true;
}

}  // namespace torvix::report
