/*
 * Takes an input's bytes to stored flights and a result for the caller. addInput first lays a
 * plain data file out from its header lines and asks the store for those flights; if it holds them
 * all, nothing is decoded. Otherwise decodeInput runs the decoder with a FlightGatherer that fills
 * a list of copies, and gives them the file's header lines afterwards. storeInput then puts the
 * list through one transaction, starting over when another writer conflicts. A StoreError on the
 * way ends up as text in the result, while other exceptions pass through.
 */
#include "logbook/logbook_add.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <optional>
#include <thread>
#include <utility>

#include "decoder/header_line.h"
#include "output/text_formats.h"
#include "platform/files.h"
#include "logbook/flight_figures.h"
#include "report/flight_collector.h"
#include "report/report_run.h"

namespace torvix::logbook {

namespace {

// Past the flights only the trailing line should follow.
constexpr std::size_t kMaxTrailingBytes = 64;

// What the gatherer's report part works on: no limits overridden.
struct ReportInputs {
  // As the first base of FlightGatherer these are built before FlightCollector, whose constructor
  // is handed both; as members of FlightGatherer they would be built too late.
  report::LimitOverrides overrides{};
  report::ReportData reportData;
};

// Takes each flight the decoder hands on: its bytes as the decoder read them
// (its buffer holds the flight while the flight ends), and its figures from
// the report's series.
class FlightGatherer : private ReportInputs, public report::FlightCollector {
 public:
  // The decoder and the list are held by reference, so both have to outlive the gatherer.
  FlightGatherer(const DecoderState& decoder, std::string sourceFile, std::vector<FlightCopy>& flights)
      : FlightCollector(decoder, overrides, reportData), decoder_(decoder), sourceFile_(std::move(sourceFile)),
        flights_(flights) {}

  std::optional<std::string> beginFlight(const FlightHeading& heading, const OutputState& channels) override {
    current_ = FlightCopy{};
    current_.aircraft = std::string(heading.unitId);
    current_.sourceFile = sourceFile_;
    const FlightTableRow& t = heading.flight;
    current_.facts = FlightFacts{t.flightNumber, t.year, t.month, t.day, t.hour, t.minute, t.second, 0, 0};
    FlightCollector::beginFlight(heading, channels);
    return "logbook";
  }
  void endFlight(const FlightEnd& end) override {
    const FlightBuffer& buffer = decoder_.buffer;
    // Pieces start kPieceSize apart but may be filled less, so only pieceLength bytes of each are
    // taken and joined without gaps.
    for (int piece = 0; piece < kPieceCount; ++piece) {
      const auto* start = buffer.bytes.data() + static_cast<std::size_t>(piece) * kPieceSize;
      current_.bytes.append(reinterpret_cast<const char*>(start), buffer.pieceLength[static_cast<std::size_t>(piece)]);
    }
    current_.quality = CopyQuality{end.troubles.cutShort, end.troubles.badRecords};
    current_.facts.rows = end.rows;
    current_.facts.seconds = end.rows == 0 ? 0 : flightSeconds(end.intervalSeconds, end.rows);
    // The base comes last: flightEnded moves current_ into the list, so bytes, quality and facts
    // have to be complete by then.
    FlightCollector::endFlight(end);
  }

 protected:
  void flightEnded(const report::FlightSeries& series, const FlightDataTroubles&) override {
    current_.figures = flightFiguresOf(series, reportData);
    flights_.push_back(std::move(current_));
  }

 private:
  const DecoderState& decoder_;
  std::string sourceFile_;
  std::vector<FlightCopy>& flights_;
  FlightCopy current_;
};

}  // namespace

std::optional<DataFileLayout> layOutDataFile(const std::string& dataBytes) {
  DataFileLayout layout;
  std::size_t at = 0;
  std::vector<std::uint64_t> lengths;
  bool ended = false;
  while (at < dataBytes.size() && !ended) {
    const std::size_t lineFeed = dataBytes.find('\n', at);
    // An unfinished header line gives no layout, whereas headerSetOf takes such a line as it
    // stands.
    if (lineFeed == std::string::npos) return std::nullopt;
    HeaderLine line;
    line.text = dataBytes.substr(at, lineFeed + 1 - at);
    checkHeaderLine(line);
    splitHeaderFields(line);
    at = lineFeed + 1;
    std::uint32_t words = 0;
    if (line.keyLetter == "U") layout.aircraft = std::string(textField(line.fields[0]));
    if (line.keyLetter == "D" && !fieldNumberFits(parseFieldNumber(line.fields[1]), 2, words)) return std::nullopt;
    if (line.keyLetter == "D") lengths.push_back(words);
    ended = line.keyLetter == "L";
  }
  if (!ended || lengths.size() > static_cast<std::size_t>(kMaxFlights)) return std::nullopt;
  for (const std::uint64_t length : lengths) {
    // The position never passes the end of the data, so the subtraction cannot wrap, and this test
    // keeps the next flight inside the data too.
    if (length > kMaxFlightBytes || length > dataBytes.size() - at) return std::nullopt;
    layout.flights.emplace_back(at, static_cast<std::size_t>(length));
    at += static_cast<std::size_t>(length);
  }
  // Whole: the trailing line follows the flights.
  HeaderLine trailing;
  trailing.text = dataBytes.substr(at);
  checkHeaderLine(trailing);
  if (trailing.lineCheckFailed || trailing.keyLetter != "E") return std::nullopt;
  return layout;
}

HeaderSet headerSetOf(const std::string& dataBytes, std::uint64_t flightBytes) {
  HeaderSet set;
  std::size_t at = 0;
  while (at < dataBytes.size()) {
    const std::size_t lineFeed = dataBytes.find('\n', at);
    const std::size_t next = lineFeed == std::string::npos ? dataBytes.size() : lineFeed + 1;
    HeaderLine line;
    line.text = dataBytes.substr(at, next - at);
    checkHeaderLine(line);
    at = next;
    if (line.keyLetter != "D") set.lines += line.text;
    if (line.keyLetter == "L") break;
  }
  // A length reaching past the data leaves trailing empty and keeps substr from throwing.
  if (flightBytes <= dataBytes.size() - at) {
    const std::size_t trailing = at + static_cast<std::size_t>(flightBytes);
    set.trailing = dataBytes.substr(trailing, std::min(kMaxTrailingBytes, dataBytes.size() - trailing));
  }
  return set;
}

DecodedInput decodeInput(const std::string& name, std::string bytes, bool isPalmArchive) {
  DecodedInput input;
  DecoderState decoder;
  FlightGatherer gatherer(decoder, std::string(platform::fileNameOfPath(name)), input.flights);
  report::InMemoryDecoding decoding = report::decodeInMemory(name, std::move(bytes), isPalmArchive, decoder, gatherer);
  input.failure = std::move(decoding.failure);
  // Flights gathered before a failure still make the input worth storing.
  input.readable = decoding.decoded || !input.flights.empty();
  // With more "D" lines than are read, where the flights end is not known.
  const std::uint64_t flightBytes =
      decoder.directory.entriesLeftOut > 0
          ? decoding.dataBytes.size() + 1
          : std::accumulate(decoder.directory.entries.begin(), decoder.directory.entries.end(), std::uint64_t{0},
                            [](std::uint64_t sum, const FlightDirectoryEntry& e) { return sum + e.lengthBytes; });
  // One byte more than the whole file can never fit after the header, so when entries were left
  // out, headerSetOf leaves trailing empty.
  const HeaderSet set = headerSetOf(decoding.dataBytes, flightBytes);
  for (FlightCopy& flight : input.flights) flight.headerSet = set;
  return input;
}

namespace {

// How often an input whose transaction met another writer's is tried.
constexpr int kStoreAttempts = 8;

AddCounts storeOnce(LogbookStore& store, const std::vector<FlightCopy>& flights, const AddHook& hook) {
  auto reach = [&](AddPoint point) {
    if (hook) hook(point);
  };
  // Counted afresh on each attempt, so a retry after a conflict does not count flights twice.
  AddCounts counts;
  store.beginInput();
  try {
    reach(AddPoint::InputBegun);
    for (const FlightCopy& flight : flights) {
      ++counts.flights;
      switch (store.storeFlight(flight)) {
        case StoreOutcome::New: ++counts.fresh; break;
        case StoreOutcome::AlreadyStored: ++counts.already; break;
        case StoreOutcome::Replaced: ++counts.replaced; break;
      }
      reach(AddPoint::FlightStored);
    }
    reach(AddPoint::BeforeCommit);
  } catch (...) {
    // The hook can throw as well as the store; either way the transaction is given up before the
    // exception goes on.
    store.abandonInput();
    throw;
  }
  try {
    store.commitInput();
  } catch (StoreError& error) {
    store.abandonInput();
    // The commit may have reached the server before it went.
    if (error.kind == StoreError::Kind::ConnectionLost) error.kind = StoreError::Kind::OutcomeUnknown;
    // The error was caught by reference, so the changed kind travels on with it; storeInput does
    // not retry it and logbookFailureText words it as unknown.
    throw;
  }
  // Outside both try blocks, since a throwing hook must not abandon what is already committed.
  reach(AddPoint::AfterCommit);
  return counts;
}

}  // namespace

AddCounts storeInput(LogbookStore& store, const std::vector<FlightCopy>& flights, const AddHook& hook) {
  for (int attempt = 1;; ++attempt) {
    try {
      return storeOnce(store, flights, hook);
    } catch (const StoreError& error) {
      // Only a conflict is tried again, and the eighth one goes to the caller; the waits between
      // grow from 10 to 70 ms, 280 ms in all. The hook sees its points anew on each attempt.
      if (error.kind != StoreError::Kind::Conflict || attempt == kStoreAttempts) throw;
    }
    // The other writer ends its input meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * attempt));
  }
}

std::string logbookFailureText(const StoreError& error) {
  if (error.kind == StoreError::Kind::OutcomeUnknown) {
    return error.message + "; whether its flights were stored is not known: add it again (a flight is stored once)";
  }
  return error.message + "; none of its flights were stored";
}

std::optional<AddCounts> countsIfAllStored(LogbookStore& store, const std::string& dataBytes) {
  const std::optional<DataFileLayout> layout = layOutDataFile(dataBytes);
  if (!layout) return std::nullopt;
  AddCounts counts;
  for (const auto& [offset, length] : layout->flights) {
    if (length == 0) continue;  // the decoder passes over an empty entry
    // The first flight the store lacks ends the shortcut, so a partly stored file is decoded
    // whole.
    if (!store.holdsCopy(layout->aircraft, dataBytes.substr(offset, length))) return std::nullopt;
    ++counts.flights;
    ++counts.already;
  }
  return counts;
}

AddResult addInput(LogbookStore& store, const std::string& name, std::string bytes, bool isPalmArchive,
                   const AddHook& hook) {
  AddResult result;
  try {
    // A download whose every flight is stored already needs no decoding.
    if (!isPalmArchive) {
      // Must come before decodeInput, which takes the bytes away; when this succeeds, neither
      // beginInput nor the hook is called.
      if (std::optional<AddCounts> counts = countsIfAllStored(store, bytes)) {
        result.stored = true;
        result.counts = *counts;
        return result;
      }
    }
    DecodedInput input = decodeInput(name, std::move(bytes), isPalmArchive);
    result.failure = std::move(input.failure);
    if (!input.readable) return result;
    result.counts = storeInput(store, input.flights, hook);
    // Set only after storeInput returns, so a StoreError leaves it false.
    result.stored = true;
  } catch (const StoreError& error) {
    result.logbookFailure = logbookFailureText(error);
  }
  return result;
}

std::string addLine(const std::string& name, const AddCounts& counts) {
  std::string line = name + ": " + std::to_string(counts.flights) + (counts.flights == 1 ? " flight, " : " flights, ") +
                     std::to_string(counts.fresh) + " new, " + std::to_string(counts.already) +
                     " already in the logbook";
  // A single flight that replaced a worse copy reads "1 flight, 0 new, 0 already in the logbook, 1
  // replaced by a cleaner copy".
  if (counts.replaced > 0) line += ", " + std::to_string(counts.replaced) + " replaced by a cleaner copy";
  return line;
}

}  // namespace torvix::logbook
