#include "decoder/flights_ahead.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/checks.h"
#include "decoder/flight_framing.h"
#include "decoder/flight_heading.h"
#include "platform/processors.h"

namespace torvix {

// What a worker thread decodes with: a decoder state of its own, for the
// flight's bytes, cursor, record and clock. Nothing else: the record loop
// reports nothing and shows nothing.
struct FlightsAhead::Worker {
  DecoderState decoder;
};

unsigned defaultAheadThreads() {
  const unsigned processors = platform::usableProcessors();
  return processors <= 1 ? 0 : std::min(processors - 1, 4u);
}

FlightsAhead::FlightsAhead(const DecoderState& decoder, FlightConsumer& consumer, const OutputState& columns,
                           platform::File& dataFile, const DecodeOptions& options)
    : decoder_(decoder),
      consumer_(consumer),
      columns_(columns),
      dataFile_(dataFile),
      threads_(std::max(options.aheadWorkers, 1u)),
      loopTakesUnbegun_(options.loopTakesUnbegun),
      loopThread_(std::this_thread::get_id()) {
  TORVIX_CHECK(consumer.takesFlightsAhead());
}

FlightsAhead::~FlightsAhead() {
  checkLoopThread();
  stopWorkers();
  // The outputs of flights whose turn did not come go, as if never opened
  // (the flight in turn has handed its output over, unless the decoding
  // ended inside it).
  if (current_) current_->output.reset();
  for (const std::unique_ptr<FlightAhead>& job : queue_) job->output.reset();
}

void FlightsAhead::checkLoopThread() const { TORVIX_CHECK(std::this_thread::get_id() == loopThread_); }

bool FlightsAhead::outputsOpenAhead() const {
  checkLoopThread();
  return std::any_of(queue_.begin(), queue_.end(), [](const auto& job) { return job->output != nullptr; });
}

void FlightsAhead::stopWorkers() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  abandoning_ = true;
  toDo_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

// Decoding ahead ends: the workers stop, every output opened ahead whose
// rows are not all written goes, and the loop takes each flight as it
// comes, the ones already read included. The disk then holds what it would
// without workers, so the loop meets any failure where it would have.
void FlightsAhead::decodeAlone() {
  stopWorkers();
  alone_ = true;
  waiting_.clear();
  if (!current_->written) current_->output.reset();
  for (const std::unique_ptr<FlightAhead>& job : queue_) {
    job->output.reset();
    job->written = false;
    job->done = true;
  }
}

// A worker: decodes flights read ahead, one after another, until the
// decoding ends. Several workers take the flights oldest first and keep
// ahead of the loop, which then only replays; a single worker cannot, so it
// takes the newest, leaving the oldest to the loop: the two then share the
// flights. Flights still waiting at the end are left undecoded.
void FlightsAhead::work() {
  TORVIX_CHECK(std::this_thread::get_id() != loopThread_);
  Worker worker;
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
    decodeAhead(*job, worker);
    lock.lock();
    job->done = true;
    done_.notify_all();
  }
}

// The flight's records through the record loop into its output, recorded
// for its turn: on a worker, or on the loop's thread for a flight no worker
// has begun.
void FlightsAhead::decodeAhead(FlightAhead& job, Worker& worker) {
  TORVIX_CHECK(job.begun && !job.done && job.output != nullptr);
  DecoderState& decoder = worker.decoder;
  std::swap(decoder.buffer, job.buffer);
  bool written = false;
  try {
    resetCursor(decoder);
    readFlightHeader(decoder);  // good: its output was opened
    const FlightHeader& flight = decoder.flight;
    const FlightTableRow row = flightTableRowOf(flight, decoder_.header.intervalInFlightHeader);
    decoder.clock = RecordClock{flight.hour, flight.minute, flight.second, row.intervalSeconds};
    decoder.rowsWritten = 0;
    job.events.start(decoder.buffer.flightLength, abandoning_);
    FlightRecords records{decoder, job.channels, *job.output};
    try {
      decodeRecords(records, job.events);
    } catch (const FlightAbandoned&) {
      // The data end inside a record: the cursor says so.
    }
    job.output->finishRows();
    job.cursor = decoder.cursor;
    job.rows = decoder.rowsWritten;
    job.clock = decoder.clock;
    written = true;
  } catch (const RecordingStopped&) {
    // The decoding is ending.
  } catch (...) {
    // A write that failed, or anything unforeseen: decoding ahead ends, and
    // the loop meets the same trouble in the flight's turn.
    failedAhead_ = true;
  }
  std::swap(decoder.buffer, job.buffer);
  job.written = written;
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
  job->failedPiece = kPieceCount;
  job->readFailure = ErrorCode::None;
  job->output.reset();
  job->begun = false;
  job->done = false;
  job->written = false;
  return job;
}

// Opens the output of a flight read whole, when its header is good, as the
// loop would in its turn; true when a worker is to write its rows.
bool FlightsAhead::openOutputAhead(FlightAhead& job) {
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
  job.channels = columns_;
  prepareColumns(job.channels, flight.channelFlags);
  const FlightTableRow row = flightTableRowOf(flight, decoder_.header.intervalInFlightHeader);
  const FlightHeading heading =
      flightHeadingOf(decoder_, job.index, row, engineTempUnitOf(flight), oatTempUnitOf(flight));
  job.output = consumer_.openFlightAhead(heading, job.channels);
  if (!job.output) failedAhead_ = true;  // the loop meets the reason in the flight's turn
  return job.output != nullptr;
}

// Reads flights from entry `first` on (the file stands at its start) or,
// while flights are queued, from the one after the last queued, until a
// flight per worker (two for a single one) is queued.
void FlightsAhead::readAhead(int first) {
  const auto& entries = decoder_.directory.entries;
  if (!queue_.empty() && queue_.back()->failedPiece != kPieceCount) return;  // the loop reads the rest first
  auto next = static_cast<std::size_t>(queue_.empty() ? first : queue_.back()->index + 1);
  for (; queue_.size() < std::max<std::size_t>(threads_, 2) && next < entries.size(); ++next) {
    if (failedAhead_) return;
    const std::uint32_t length = entries[next].lengthBytes;
    if (length == 0) continue;             // the loop passes over it
    if (length > kMaxFlightBytes) return;  // the loop reads it, and skips its rest
    std::unique_ptr<FlightAhead> job = spareJob();
    job->index = static_cast<int>(next);
    startFlightBuffer(job->buffer, length);
    job->failedPiece = readFlightPiecesUnreported(job->buffer, dataFile_, 0, job->readFailure);
    const bool readWhole = job->failedPiece == kPieceCount;
    if (readWhole && openOutputAhead(*job)) {
      {
        const std::lock_guard lock(mutex_);
        waiting_.push_back(job.get());
      }
      toDo_.notify_one();
      // Workers start as flights come: a file of one flight needs one.
      if (workers_.size() < std::min(threads_, queue_.size() + 1)) startWorker();
    } else {
      // Nothing for a worker: the loop reads the rest, or meets the bad
      // header or the output that could not be opened, in its turn.
      job->done = true;
    }
    queue_.push_back(std::move(job));
    if (!readWhole) return;
  }
}

FlightAhead* FlightsAhead::take(int n) {
  checkLoopThread();
  if (current_) spare_.push_back(std::move(current_));
  if (queue_.empty() && !alone_) readAhead(n);
  if (queue_.empty()) return nullptr;  // not read ahead: the file stands at its start
  TORVIX_CHECK(queue_.front()->index == n);
  current_ = std::move(queue_.front());
  queue_.pop_front();
  // The file stands past this flight, unless its read failed: then the loop
  // reads its rest before anything after it is read.
  if (current_->failedPiece == kPieceCount && !alone_) readAhead(n + 1);
  bool loopDecodes = false;
  {
    std::unique_lock lock(mutex_);
    if ((loopTakesUnbegun_ || workers_.empty()) && !current_->begun && !current_->done) {
      // No worker has begun it: the loop decodes it itself rather than wait.
      std::erase(waiting_, current_.get());
      current_->begun = true;
      loopDecodes = true;
    } else {
      done_.wait(lock, [this] { return current_->done; });
    }
  }
  if (loopDecodes) {
    // As a worker would: while other flights' outputs are open ahead, a
    // write that fails may be for want of the room they take.
    if (!loopWorker_) loopWorker_ = std::make_unique<Worker>();
    decodeAhead(*current_, *loopWorker_);
    const std::lock_guard lock(mutex_);
    current_->done = true;
  }
  if (failedAhead_ && !alone_) decodeAlone();
  return current_.get();
}

}  // namespace torvix
