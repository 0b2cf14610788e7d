/*
 * Takes an input from raw bytes to stored flights. addInput has the decoder feed a gatherer that
 * builds one FlightCopy per flight, then storeInput writes the copies in a single transaction,
 * repeated on a conflict. As soon as the header is known, a callback compares the flights' byte
 * ranges with the store; when all are held, no flight is decoded and only counts come back. Store
 * errors that reach addInput become text in its result. decodeInput also works without a store,
 * for callers that only need the copies.
 */
#include "logbook/logbook_add.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <optional>
#include <thread>
#include <utility>

#include "decoder/header_line.h"
#include "decoder/in_memory_decoding.h"
#include "output/text_formats.h"
#include "platform/files.h"
#include "logbook/flight_figures.h"
#include "report/flight_collector.h"

namespace torvix::logbook {

namespace {

// Past the flights only the trailing line should follow.
constexpr std::size_t kMaxTrailingBytes = 64;

// What the gatherer's report part works on: no limits overridden.
struct ReportInputs {
  report::LimitOverrides overrides{};
  report::ReportData reportData;
};

// Takes each flight the decoder hands on: its bytes as the decoder read them
// (handed on with the flight's end), and its figures and story from the
// report's series.
class FlightGatherer : private ReportInputs, public report::FlightCollector {
 public:
  // ReportInputs is a base listed ahead of FlightCollector, not a pair of members, because bases
  // are constructed in that order and before members: overrides and reportData exist by the time
  // the collector's constructor receives them.
  FlightGatherer(std::string sourceFile, std::vector<FlightCopy>& flights)
      : FlightCollector(overrides, reportData), sourceFile_(std::move(sourceFile)), flights_(flights) {}

  std::optional<std::string> beginFlight(const FlightHeading& heading, const OutputState& channels) override {
    // Starts from an empty copy, since the previous flight's was moved into the list. Rows and
    // seconds stay 0 until endFlight knows them.
    current_ = FlightCopy{};
    current_.aircraft = std::string(heading.unitId);
    current_.sourceFile = sourceFile_;
    const FlightTableRow& t = heading.flight;
    current_.facts = FlightFacts{t.flightNumber, t.year, t.month, t.day, t.hour, t.minute, t.second, 0, 0};
    FlightCollector::beginFlight(heading, channels);
    return "logbook";
  }
  void endFlight(const FlightEnd& end) override {
    for (const std::string_view piece : end.bytes) current_.bytes.append(piece);
    current_.quality = CopyQuality{end.troubles.cutShort, end.troubles.badRecords};
    current_.facts.rows = end.rows;
    current_.facts.seconds = end.rows == 0 ? 0 : flightSeconds(end.intervalSeconds, end.rows);
    // The base call comes last: flightEnded moves current_ into the list, so the bytes, quality
    // and facts have to be complete before it can run.
    FlightCollector::endFlight(end);
  }

 protected:
  void flightEnded(const report::FlightSeries& series, const FlightDataTroubles&) override {
    FlightAnalyses analyses = analysesOf(series, reportData);
    current_.figures = std::move(analyses.figures);
    current_.story = std::move(analyses.story);
    // Leaves current_ moved from; it is not to be read again until beginFlight has reset it.
    flights_.push_back(std::move(current_));
  }

 private:
  std::string sourceFile_;
  std::vector<FlightCopy>& flights_;
  FlightCopy current_;
};

}  // namespace

// Walks the directory's lengths from where the flights start. With an offset of 400 and lengths
// 100 and 50 the flights lie at 400 and 500, and the trailing line must begin at 550. Any mismatch
// gives nothing instead of a partial layout, so a caller falls back on decoding.
std::optional<DataFileLayout> layoutOf(const HeaderFacts& facts) {
  if (facts.directory.entriesLeftOut > 0) return std::nullopt;
  const std::string& bytes = facts.dataBytes;
  DataFileLayout layout;
  layout.aircraft = facts.header.unitId;
  std::size_t at = facts.flightsOffset;
  for (const FlightDirectoryEntry& entry : facts.directory.entries) {
    if (entry.lengthBytes > kMaxFlightBytes || entry.lengthBytes > bytes.size() - at) return std::nullopt;
    layout.flights.emplace_back(at, entry.lengthBytes);
    at += entry.lengthBytes;
  }
  // Whole: the trailing line follows the flights.
  HeaderLine trailing;
  trailing.text = bytes.substr(at);
  checkHeaderLine(trailing);
  if (trailing.lineCheckFailed || trailing.keyLetter != "E") return std::nullopt;
  return layout;
}

std::optional<DataFileLayout> layOutDataFile(const std::string& dataBytes) {
  // Only the header is decoded: no flight reaches the consumer.
  class NoFlights final : public FlightConsumer {
    std::optional<std::string> beginFlight(const FlightHeading&, const OutputState&) override { return {}; }
    RowOutcome row(const DecodedRow&) override { return RowOutcome::EndFlight; }
    void endFlight(const FlightEnd&) override {}
  } none;
  std::optional<DataFileLayout> layout;
  decodeInMemory("layout", dataBytes, false, none, [&](const HeaderFacts& facts) {
    layout = layoutOf(facts);
    // False asks for no flights, so the consumer above serves only to satisfy the interface.
    return false;
  });
  return layout;
}

HeaderSet headerSetOf(const InMemoryDecoding& decoding) {
  HeaderSet set;
  const std::string& bytes = decoding.dataBytes;
  for (const HeaderLineRead& line : decoding.headerLines) {
    if (line.keyLetter != "D") set.lines.append(bytes, line.offset, line.length);
  }
  // With more "D" lines than are read, where the flights end is not known.
  if (decoding.directory.entriesLeftOut > 0) return set;
  // Summed in 64 bits, so that many large directory lengths cannot wrap to a small total and pass
  // the size test below.
  const std::uint64_t flightBytes =
      std::accumulate(decoding.directory.entries.begin(), decoding.directory.entries.end(), std::uint64_t{0},
                      [](std::uint64_t sum, const FlightDirectoryEntry& e) { return sum + e.lengthBytes; });
  // Clamped to the size, which keeps the unsigned subtractions below from wrapping.
  const std::size_t at = std::min(decoding.flightsOffset, bytes.size());
  if (flightBytes <= bytes.size() - at) {
    const std::size_t trailing = at + static_cast<std::size_t>(flightBytes);
    // Taken up to the limit only: with 200 bytes after the flights the first 64 are kept. When the
    // lengths run past the end of the data, the trailing part stays empty.
    set.trailing = bytes.substr(trailing, std::min(kMaxTrailingBytes, bytes.size() - trailing));
  }
  return set;
}

DecodedInput decodeInput(const std::string& name, std::string bytes, bool isPalmArchive,
                         const FlightsWanted& flightsWanted) {
  DecodedInput input;
  FlightGatherer gatherer(std::string(platform::fileNameOfPath(name)), input.flights);
  const InMemoryDecoding decoding = decodeInMemory(name, std::move(bytes), isPalmArchive, gatherer, flightsWanted);
  input.failure = decoding.failure;
  // An input whose decoding failed still counts as readable once it has yielded a flight, which is
  // how the sound flights of a damaged file come to be stored.
  input.readable = decoding.decoded || !input.flights.empty();
  input.flightsPassedOver = decoding.flightsPassedOver;
  const HeaderSet set = headerSetOf(decoding);
  // The header set needs the finished decoding, so the copies get it here and not in the gatherer.
  // Every flight of an input carries the same set.
  for (FlightCopy& flight : input.flights) flight.headerSet = set;
  return input;
}

namespace {

// How often an input whose transaction met another writer's is tried.
constexpr int kStoreAttempts = 8;

// Makes one attempt at the whole input. The counts are local, so a repeated attempt starts again
// from zero and counts no flight twice.
AddCounts storeOnce(LogbookStore& store, const std::vector<FlightCopy>& flights, const AddHook& hook) {
  auto reach = [&](AddPoint point) {
    if (hook) hook(point);
  };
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
    // Catches everything, so an exception thrown by the hook abandons the open transaction just as
    // a store error does.
    store.abandonInput();
    throw;
  }
  try {
    store.commitInput();
  } catch (StoreError& error) {
    store.abandonInput();
    // The commit may have reached the server before it went.
    if (error.kind == StoreError::Kind::ConnectionLost) error.kind = StoreError::Kind::OutcomeUnknown;
    // The error was caught by non-const reference, so the rethrown object carries the changed
    // kind. As it is not a Conflict, storeInput passes it on without another attempt.
    throw;
  }
  // Stands outside both try blocks: the input is committed by now, and a hook that throws here
  // must not lead to abandonInput.
  reach(AddPoint::AfterCommit);
  return counts;
}

}  // namespace

AddCounts storeInput(LogbookStore& store, const std::vector<FlightCopy>& flights, const AddHook& hook) {
  for (int attempt = 1;; ++attempt) {
    try {
      return storeOnce(store, flights, hook);
    } catch (const StoreError& error) {
      // Only a conflict is worth repeating. The pauses grow from 10 to 70 ms, 280 ms in all, and
      // the eighth conflict goes to the caller.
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

// Stops at the first flight the store does not hold. Lengths of 100, 0 and 50, all held, give 2
// flights and 2 already stored. A layout without flights gives zero counts, which is still a value
// and not nothing.
std::optional<AddCounts> countsIfAllStored(LogbookStore& store, const std::string& dataBytes,
                                          const DataFileLayout& layout) {
  AddCounts counts;
  for (const auto& [offset, length] : layout.flights) {
    if (length == 0) continue;  // the decoder passes over an empty entry
    if (!store.holdsCopy(layout.aircraft, dataBytes.substr(offset, length))) return std::nullopt;
    ++counts.flights;
    ++counts.already;
  }
  return counts;
}

AddResult addInput(LogbookStore& store, const std::string& name, std::string bytes, bool isPalmArchive,
                   const AddHook& hook) {
  AddResult result;
  try {
    // A download whose every flight is stored already needs no decoding
    // past its header.
    std::optional<AddCounts> allStored;
    // Runs during decodeInput, once the header is read. Its answer decides whether flights are
    // decoded, and allStored, set on the way, tells the code after decodeInput which of the two
    // happened.
    const FlightsWanted unlessAllStored = [&](const HeaderFacts& facts) {
      if (isPalmArchive) return true;
      if (const std::optional<DataFileLayout> layout = layoutOf(facts)) {
        allStored = countsIfAllStored(store, facts.dataBytes, *layout);
      }
      return !allStored;
    };
    DecodedInput input = decodeInput(name, std::move(bytes), isPalmArchive, unlessAllStored);
    if (allStored) {
      result.stored = true;
      result.counts = *allStored;
      return result;
    }
    // Kept even when flights are stored afterwards, so a result can have both a failure text and
    // stored set.
    result.failure = std::move(input.failure);
    if (!input.readable) return result;
    // stored is set only after this returns, so a StoreError leaves it false and the counts at
    // zero.
    result.counts = storeInput(store, input.flights, hook);
    result.stored = true;
  } catch (const StoreError& error) {
    result.logbookFailure = logbookFailureText(error);
  }
  return result;
}

// One new flight from A.DAT gives "A.DAT: 1 flight, 1 new, 0 already in the logbook"; the part
// about replaced copies appears only when there are some.
std::string addLine(const std::string& name, const AddCounts& counts) {
  std::string line = name + ": " + std::to_string(counts.flights) + (counts.flights == 1 ? " flight, " : " flights, ") +
                     std::to_string(counts.fresh) + " new, " + std::to_string(counts.already) +
                     " already in the logbook";
  if (counts.replaced > 0) line += ", " + std::to_string(counts.replaced) + " replaced by a cleaner copy";
  return line;
}

}  // namespace torvix::logbook
