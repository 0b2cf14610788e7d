#include "decoder/in_memory_decoding.h"

#include "core/file_work.h"
#include "decoder/decode_data_file.h"
#include "decoder/decode_events.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace torvix {

namespace {

// What the decoding tells, kept: the last failure's words, where each
// header line lies, and the header once read.
class KeptEvents final : public DecodeEvents {
 public:
  KeptEvents(InMemoryDecoding& run, const platform::FileSystem& files, const DecoderState& decoder,
             const FlightsWanted& flightsWanted)
      : run_(run), files_(files), decoder_(decoder), flightsWanted_(flightsWanted) {}

  void fatalFailure(ErrorCode code, ErrorLocation location, std::string_view message) override {
    lastLine = message.empty() ? "failure " + std::to_string(errorNumber(code)) + " at place " +
                                     std::to_string(locationNumber(location))
                               : std::string(message);
  }
  void fileFailure(std::string_view lines, bool /*counted*/) override {
    lastLine = std::string(lines.substr(lines.rfind('\n') + 1));
  }
  void headerLine(const HeaderLine& line, const DownloadHeader& /*header*/) override {
    run_.headerLines.push_back(HeaderLineRead{line.keyLetter, offset_, static_cast<std::size_t>(line.bytesRead)});
    offset_ += static_cast<std::size_t>(line.bytesRead);
  }
  void headerRead(const DownloadHeader& /*header*/, const FlightDirectory& /*directory*/) override {
    run_.headerRead = true;
    run_.flightsOffset = offset_;
  }
  bool wantsFlights() override {
    if (!flightsWanted_) return true;
    const std::string& bytes = dataBytes();
    run_.flightsPassedOver =
        !flightsWanted_(HeaderFacts{decoder_.header, decoder_.directory, run_.headerLines, offset_, bytes});
    return !run_.flightsPassedOver;
  }

  std::string lastLine;  // the last line of a failure

 private:
  // The data file being decoded, as the folder holds it.
  const std::string& dataBytes() {
    const auto& held = files_.memoryFiles();
    const auto file = held.find(decoder_.dataFile);
    if (file != held.end() && file->second) return *file->second;
    return run_.dataBytes;
  }

  InMemoryDecoding& run_;
  const platform::FileSystem& files_;
  const DecoderState& decoder_;
  const FlightsWanted& flightsWanted_;
  std::size_t offset_ = 0;
};

}  // namespace

InMemoryDecoding decodeInMemory(const std::string& name, std::string bytes, bool isPalmArchive,
                                FlightConsumer& consumer, const FlightsWanted& flightsWanted) {
  platform::FileSystem files{platform::InMemoryFolder{}};
  ErrorHandlerState errors;
  NamingState naming;
  const SharedState shared;
  platform::SystemClock clock;
  const FileWork work{files, errors, naming, shared, clock};
  DecoderState decoder;
  OutputState output;
  InMemoryDecoding run;
  KeptEvents events(run, files, decoder, flightsWanted);
  Decoding decoding{work, events, decoder, output, consumer};
  try {
    if (isPalmArchive) {
      // The conversion runs as it does for the menu, in a folder held in
      // memory: its data file never reaches the disk.
      const std::string archive(platform::fileNameOfPath(name));
      files.putMemoryFile(archive, std::move(bytes));
      run.decoded = decodeFile(decoding, DecodeInput{archive, true});
      const auto& held = files.memoryFiles();
      if (auto converted = held.find(decoder.dataFile); converted != held.end() && converted->second) {
        run.dataBytes = *converted->second;
      }
    } else {
      run.dataBytes = bytes;
      run.decoded = decodeDataBytes(decoding, std::move(bytes), name);
    }
  } catch (const FatalEnd&) {
    run.decoded = false;
  }
  files.closeAll();
  if (!run.decoded) run.failure = events.lastLine.empty() ? "not a complete data file" : events.lastLine;
  // A failure counted along the way (a file cut short inside a flight, say)
  // fails the file although its flights came.
  if (run.decoded && errors.fileFailures > 0) run.failure = errors.lastFileFailure;
  // The flights the directory holds came; the file still fails.
  if (run.decoded && decoder.directory.entriesLeftOut > 0) {
    run.failure = "lists more than " + std::to_string(kMaxFlights) + " flights; only the first " +
                  std::to_string(kMaxFlights) + " are read";
  }
  run.header = decoder.header;
  run.directory = decoder.directory;
  return run;
}

}  // namespace torvix
