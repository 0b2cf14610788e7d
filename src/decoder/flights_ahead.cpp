#include "decoder/flights_ahead.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "core/core_state.h"
#include "core/errors.h"
#include "decoder/extract_flights.h"
#include "decoder/flight_framing.h"
#include "output/csv_row.h"
#include "output/record_decompression.h"
#include "output/text_formats.h"
#include "platform/clock.h"
#include "platform/processors.h"

namespace torvix {

namespace {

// A worker's own core: the record decoder reports a numeric overflow to it,
// which the handler lets pass without a trace, as it does on the loop's.
class NoConsole : public platform::Console {
 public:
  std::uint16_t readKey() override { return 0; }
  std::uint16_t waitKey() override { return platform::keys::Enter; }
};

// A flight being decoded and written on a worker.
struct FlightOnWorker {
  const FlightsAhead::Context& context;
  DecoderState& decoder;
  FlightTrace& trace;
  CsvWriterState& csv;
  RecordClock clock;       // the time of the next row
  std::uint32_t rows = 0;  // rows written
};

// deliverRows on a worker: `count` rows of the current values written to
// the flight's file as the CSV writer writes them, the row cap included. A
// failed write is kept for the loop to report; false after one that ends
// the program, when nothing more is written.
bool deliverRowsAhead(FlightOnWorker& w, unsigned count) {
  platform::File& file = w.csv.flightFile;
  CsvRow& row = w.csv.csvRow;
  for (unsigned n = 0; n < count; ++n) {
    RowOutcome outcome = RowOutcome::Continue;
    if (file.isOpen()) {
      const std::string_view text = csvRowText(w.context.texts, row, w.trace.output, w.csv.fuelFlowTenths);
      putClockTime(row.text.data() + row.timeOffset, w.clock.hour, w.clock.minute, w.clock.second);
      if (const ErrorCode code = file.write(text); code != ErrorCode::None) {
        w.trace.failures.push_back(WriteFailure{w.trace.steps.size(), code});
        if (endsTheProgram(code)) return false;
      }
      if (w.rows + 1 > kMaxCsvRows) outcome = RowOutcome::EndFlight;
    }
    advanceClock(w.clock);
    ++w.rows;
    if (outcome == RowOutcome::EndFlight) {
      endFlightAtRecordBoundary(w.decoder.cursor);
      return true;
    }
  }
  return true;
}

// The records of writeRecords; `last` holds the last one's step when it was
// not kept.
void writeSteps(CoreState& core, FlightOnWorker& w, const std::atomic<bool>& abandoning,
                std::optional<RecordStep>& last) {
  DecoderState& decoder = w.decoder;
  FlightTrace& trace = w.trace;
  std::int64_t hundredths = 0;
  std::uint64_t share = 0;
  bool goesOn = true;
  bool screenMayChange = false;  // by what the loop shows for the step before
  while (goesOn && decoder.cursor.endOfData == EndOfData::None) {
    if (abandoning.load(std::memory_order_relaxed)) return;
    const std::size_t failuresBefore = trace.failures.size();
    RecordStep step;
    step.checksumGood = frameRecord(decoder);
    if (step.checksumGood) {
      // The repeats show the values before the record; then its own row.
      if (decoder.record.repeatCount != 0) goesOn = deliverRowsAhead(w, decoder.record.repeatCount);
      if (goesOn) {
        decodeRecord(core, trace.output, decoder.record);
        goesOn = deliverRowsAhead(w, 1);
      }
    }
    step.consumed = decoder.cursor.consumed;
    step.rows = w.rows;
    step.hour = w.clock.hour;
    step.minute = w.clock.minute;
    step.second = w.clock.second;
    // The figures as the loop's progress line takes them after this step.
    const std::int64_t seconds = flightSeconds(w.clock.intervalSeconds, w.rows);
    const std::int64_t newHundredths = progressHundredths(seconds);
    const std::uint64_t newShare = progressShare(step.consumed, decoder.buffer.flightLength);
    step.progressMoves = trace.steps.empty() || newHundredths != hundredths || newShare != share;
    hundredths = newHundredths;
    share = newShare;
    if (step.progressMoves) {
      ProgressFigures& figures = trace.figures.emplace_back();
      figures.hundredths = hundredths;
      figures.share = share;
      char* const hours = figures.hours.data();
      figures.hoursWidth = static_cast<std::size_t>(putHoursText(hours, seconds, HoursPicture::Progress) - hours);
    }
    // A good record whose figures stand, after one that showed nothing,
    // leaves the loop nothing to do: only its counts are needed, and the
    // next step kept (or the last) sets them.
    const bool reports = !step.checksumGood || trace.failures.size() != failuresBefore;
    if (step.progressMoves || reports || screenMayChange) {
      trace.steps.push_back(step);
      last.reset();
    } else {
      last = step;
    }
    screenMayChange = reports;
  }
}

// decodeRecords on a worker: frames and decodes the flight's records after
// its header and writes their rows, keeping a step for each record the
// loop must look at in its turn. Stops early when the decoding is abandoned.
void writeRecords(CoreState& core, FlightOnWorker& w, const std::atomic<bool>& abandoning) {
  FlightTrace& trace = w.trace;
  // The last record's step when it was not kept: the flight's last counts,
  // kept however the flight ends (the data may end inside the next record).
  std::optional<RecordStep> last;
  const auto keepLast = [&] {
    if (last) trace.steps.push_back(*last);
  };
  try {
    writeSteps(core, w, abandoning, last);
  } catch (const FlightAbandoned&) {
    keepLast();
    throw;
  }
  keepLast();
}

// Decodes one flight read ahead, whose file is open, and writes its rows.
// Anything unforeseen is kept in the trace and raised in the flight's turn.
void decodeAhead(FlightAhead& job, const FlightsAhead::Context& context, const std::atomic<bool>& abandoning) {
  FlightTrace& trace = job.trace;
  DecoderState decoder;
  std::swap(decoder.buffer, job.buffer);
  try {
    NoConsole console;
    platform::FakeClock clock;
    CoreState core(console, clock, platform::InMemoryFolder{});
    resetCursor(decoder);
    readFlightHeader(decoder);  // good: its file was opened
    const FlightHeader& flight = decoder.flight;
    // The first row's time, as the loop sets its clock.
    const RecordClock start{flight.hour, flight.minute, flight.second,
                            context.intervalInFlightHeader ? flight.interval : std::uint16_t{6}};
    // Room for the steps at once: room grown step by step would leave the
    // old room behind at each step. Room not written takes no memory.
    const std::size_t flightLength = decoder.buffer.flightLength;
    trace.steps.reserve(flightLength / 16);
    trace.figures.reserve(flightLength / 32);
    FlightOnWorker w{context, decoder, trace, job.file.csv, start};
    try {
      writeRecords(core, w, abandoning);
    } catch (const FlightAbandoned&) {
      // The data end inside a record: the cursor says so.
    }
    trace.cursor = decoder.cursor;
    trace.usable = true;
  } catch (...) {
    trace.unforeseen = std::current_exception();
    trace.usable = true;
  }
  std::swap(decoder.buffer, job.buffer);
}

}  // namespace

unsigned defaultAheadThreads() {
  const unsigned processors = platform::usableProcessors();
  return processors <= 1 ? 0 : std::min(processors - 1, 4u);
}

FlightsAhead::FlightsAhead(CoreState& core, const DecoderState& decoder, const CsvWriterState& writer,
                           const OutputState& columns, platform::File& dataFile, const DecodeOptions& options)
    : core_(core),
      decoder_(decoder),
      writer_(writer),
      columns_(columns),
      context_{core.shared, decoder.header.fuelFlowTenths, decoder.header.intervalInFlightHeader},
      dataFile_(dataFile),
      threads_(std::max(options.aheadWorkers, 1u)),
      loopTakesUnbegun_(options.loopTakesUnbegun) {}

FlightsAhead::~FlightsAhead() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  abandoning_ = true;
  toDo_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  discardFiles();
}

// The files opened for flights whose turn did not come: the decoding ended
// before them, so they go, as if they had never been opened.
void FlightsAhead::discardFiles() {
  if (current_) discardCsvFileAhead(core_, current_->file);  // its turn came: nothing left open unless it ended early
  for (const std::unique_ptr<FlightAhead>& job : queue_) discardCsvFileAhead(core_, job->file);
}

// A worker: decodes flights read ahead, one after another, until the
// decoding ends. The loop decodes a flight itself when it comes to it before
// any worker has begun it. Several workers take the flights oldest first and
// keep ahead of the loop, which then only writes; a single worker cannot,
// so it takes the newest, leaving the oldest to the loop: the two then share
// the flights. Flights still waiting at the end are left undecoded.
void FlightsAhead::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    toDo_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (stopping_) return;
    FlightAhead* job = nullptr;
    if (threads_ == 1) {
      job = waiting_.back();
      waiting_.pop_back();
    } else {
      job = waiting_.front();
      waiting_.pop_front();
    }
    job->begun = true;
    lock.unlock();
    decodeAhead(*job, context_, abandoning_);
    lock.lock();
    job->decoded = true;
    done_.notify_all();
  }
}

void FlightsAhead::startWorker() {
  try {
    workers_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // No thread to be had: the loop decodes the flights no worker begins.
  }
}

// A job to fill: one done with, its room kept (fresh memory for every
// flight would cost a page fault for every few rows), or a new one.
std::unique_ptr<FlightAhead> FlightsAhead::spareJob() {
  if (spare_.empty()) return std::make_unique<FlightAhead>();
  std::unique_ptr<FlightAhead> job = std::move(spare_.back());
  spare_.pop_back();
  FlightTrace& trace = job->trace;
  trace.usable = false;
  trace.steps.clear();
  trace.figures.clear();
  trace.failures.clear();
  trace.unforeseen = nullptr;
  job->failedPiece = kPieceCount;
  job->readFailure = ErrorCode::None;
  job->fileAhead = false;
  job->begun = false;
  job->decoded = false;
  return job;
}

// Opens the file of a flight read whole, when its header is good, as the
// loop would in its turn; true when a worker is to write its rows.
bool FlightsAhead::openFileAhead(FlightAhead& job) {
  DecoderState& reader = headerReader_;
  std::swap(reader.buffer, job.buffer);
  resetCursor(reader);
  bool headerGood = false;
  try {
    headerGood = readFlightHeader(reader);
  } catch (const FlightAbandoned&) {
    // The data end inside the header: the loop says so in its turn.
  }
  std::swap(reader.buffer, job.buffer);
  if (!headerGood) return false;
  const FlightHeader& flight = reader.flight;
  job.trace.output = columns_;
  prepareColumns(job.trace.output, flight.channelFlags);
  const FlightTableRow row = flightTableRowOf(flight, decoder_.header.intervalInFlightHeader);
  const FlightHeading heading =
      flightHeadingOf(decoder_, job.index, row, engineTempUnitOf(flight), oatTempUnitOf(flight));
  openCsvFileAhead(core_, writer_, job.file, heading, job.trace.output);
  job.fileAhead = true;
  return csvFileAheadTakesRows(job.file);
}

// Reads flights from entry `first` on (the file stands at its start) or,
// while flights are queued, from the one after the last queued, until a
// flight per thread (two for a single one) is queued.
void FlightsAhead::readAhead(int first) {
  const auto& entries = decoder_.directory.entries;
  if (!queue_.empty() && queue_.back()->failedPiece != kPieceCount) return;  // the loop reads the rest first
  auto next = static_cast<std::size_t>(queue_.empty() ? first : queue_.back()->index + 1);
  for (; queue_.size() < std::max<std::size_t>(threads_, 2) && next < entries.size(); ++next) {
    const std::uint32_t length = entries[next].lengthBytes;
    if (length == 0) continue;             // the loop passes over it
    if (length > kMaxFlightBytes) return;  // the loop reads it, and skips its rest
    std::unique_ptr<FlightAhead> job = spareJob();
    job->index = static_cast<int>(next);
    startFlightBuffer(job->buffer, length);
    job->failedPiece = readFlightPiecesUnreported(job->buffer, dataFile_, job->readFailure);
    const bool readWhole = job->failedPiece == kPieceCount;
    if (readWhole && openFileAhead(*job)) {
      {
        const std::lock_guard lock(mutex_);
        waiting_.push_back(job.get());
      }
      toDo_.notify_one();
      // Workers start as flights come: a file of one flight needs one.
      if (workers_.size() < std::min(threads_, queue_.size() + 1)) startWorker();
    } else {
      // Nothing for a worker: the loop reads the rest, or meets the bad
      // header or the file that could not be had, in its turn.
      job->decoded = true;
    }
    queue_.push_back(std::move(job));
    if (!readWhole) return;
  }
}

FlightAhead* FlightsAhead::take(int n) {
  if (current_) spare_.push_back(std::move(current_));
  if (queue_.empty()) readAhead(n);
  if (queue_.empty()) return nullptr;  // not read ahead: the file stands at its start
  if (queue_.front()->index != n) throw std::logic_error("flights taken out of turn");
  current_ = std::move(queue_.front());
  queue_.pop_front();
  // The file stands past this flight, unless its read failed: then the loop
  // reads its rest before anything after it is read.
  if (current_->failedPiece == kPieceCount) readAhead(n + 1);
  std::unique_lock lock(mutex_);
  if ((loopTakesUnbegun_ || workers_.empty()) && !current_->begun && !current_->decoded) {
    // No worker has begun it: the loop decodes it itself rather than wait.
    std::erase(waiting_, current_.get());
    current_->decoded = true;
  }
  done_.wait(lock, [this] { return current_->decoded; });
  return current_.get();
}

}  // namespace torvix
