#include "report/report_run.h"

#include "core/core_state.h"
#include "decoder/decode_data_file.h"
#include "decoder/palm_archive.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "report/flight_collector.h"

namespace torvix::report {

namespace {

// No keyboard: the headless decoding never waits for one.
class NoConsole : public platform::Console {
 public:
  std::uint16_t readKey() override { return 0; }
  std::uint16_t waitKey() override { return platform::keys::Enter; }
};

// Keeps the last line the decoder wrote on its screen: the reason of a
// failure.
class LastLine : public platform::ScreenObserver {
 public:
  explicit LastLine(const platform::Screen& screen) : screen_(screen) {}
  void lineEnded(int row) override {
    std::string text = screen_.lineTextTrimmed(row);
    if (!text.empty()) last = std::move(text);
  }
  std::string last;

 private:
  const platform::Screen& screen_;
};

}  // namespace

std::string reportBaseName(const std::string& name) {
  std::string base(platform::fileNameOfPath(name));
  const std::size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

InMemoryDecoding decodeInMemory(const std::string& name, std::string bytes, bool isPalmArchive,
                                DecoderState& decoder, FlightConsumer& consumer) {
  NoConsole console;
  platform::SystemClock clock;
  CoreState core(console, clock, platform::InMemoryFolder{});
  LastLine lastLine(core.screen);
  core.screen.setObserver(&lastLine);
  OutputState output;
  Decoding decoding{core, decoder, output, consumer};
  InMemoryDecoding run;
  try {
    if (isPalmArchive) {
      // The conversion runs as it does for the menu, in a folder held in
      // memory: its data file never reaches the disk.
      const std::string archive(platform::fileNameOfPath(name));
      core.files.putMemoryFile(archive, std::move(bytes));
      decoder.selectedFile = archive;
      decoder.archiveIsPalm = true;
      run.decoded = decodeSelectedFile(decoding, DecodeMode::Headless);
      const auto& files = core.files.memoryFiles();
      if (auto converted = files.find(decoder.selectedFile); converted != files.end() && converted->second) {
        run.dataBytes = *converted->second;
      }
    } else {
      run.dataBytes = bytes;
      run.decoded = decodeDataBytes(decoding, std::move(bytes), name, DecodeMode::Headless);
    }
  } catch (const FatalEnd&) {
    run.decoded = false;
  }
  core.files.closeAll();
  if (!run.decoded) run.failure = lastLine.last.empty() ? "not a complete data file" : lastLine.last;
  // A failure counted along the way (a file cut short inside a flight, say)
  // fails the file although its flights came.
  if (run.decoded && core.errors.fileFailures > 0) run.failure = core.errors.lastFileFailure;
  // The flights the directory holds came; the file still fails.
  if (run.decoded && decoder.directory.entriesLeftOut > 0) {
    run.failure = "lists more than " + std::to_string(kMaxFlights) + " flights; only the first " +
                  std::to_string(kMaxFlights) + " are read";
  }
  return run;
}

ReportRun decodeForReport(const std::string& name, std::string bytes, bool isPalmArchive,
                          const LimitOverrides& overrides) {
  DecoderState decoder;
  ReportRun run;
  run.data.sourceName = name;
  FlightCollector collector(decoder, overrides, run.data);
  InMemoryDecoding decoding = decodeInMemory(name, std::move(bytes), isPalmArchive, decoder, collector);
  collector.takeHeader();
  run.decoded = decoding.decoded;
  run.failure = std::move(decoding.failure);
  // The report shows the flights the directory holds; the file still fails.
  if (run.decoded && decoder.directory.entriesLeftOut > 0) {
    run.failure = "lists more than " + std::to_string(kMaxFlights) + " flights; the report holds the first " +
                  std::to_string(kMaxFlights);
  }
  return run;
}

}  // namespace torvix::report
