#include "decoder/flights_ahead.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "core/core_state.h"
#include "decoder/flight_framing.h"
#include "output/csv_row.h"
#include "output/csv_writer.h"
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

// Frames and decodes the flight's records after its header, keeping a step
// and a row text for each one; `clock` is the time of the flight's first row.
void traceRecords(CoreState& core, DecoderState& decoder, FlightTrace& trace, const FlightsAhead::Context& context,
                  RecordClock clock) {
  CsvRow row;
  trace.texts.append(csvRowText(context.texts, row, trace.output, context.fuelFlowTenths));
  trace.firstTextEnd = static_cast<std::uint32_t>(trace.texts.size());
  trace.timeOffset = row.timeOffset;
  std::uint32_t rows = 0;  // as the loop will have written them after each step
  std::int64_t hundredths = 0;
  std::uint64_t share = 0;
  while (decoder.cursor.endOfData == EndOfData::None && trace.texts.size() <= context.textRoom) {
    RecordStep step;
    step.checksumGood = frameRecord(decoder);
    if (step.checksumGood) {
      step.repeats = decoder.record.repeatCount;
      for (unsigned n = 0; n < step.repeats; ++n) advanceClock(clock);
      decodeRecord(core, trace.output, decoder.record);
      const std::string_view text = csvRowText(context.texts, row, trace.output, context.fuelFlowTenths);
      putClockTime(row.text.data() + row.timeOffset, clock.hour, clock.minute, clock.second);
      advanceClock(clock);
      trace.texts.append(text);
      rows += step.repeats + 1u;
    }
    step.textEnd = static_cast<std::uint32_t>(trace.texts.size());
    step.consumed = decoder.cursor.consumed;
    step.hour = clock.hour;
    step.minute = clock.minute;
    step.second = clock.second;
    // The figures as the loop's progress line takes them after this step.
    const std::int64_t seconds = flightSeconds(clock.intervalSeconds, rows);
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
    trace.steps.push_back(step);
    trace.rows = rows;
  }
  trace.complete = decoder.cursor.endOfData != EndOfData::None;
}

// Decodes one flight read ahead into its trace. Whatever it cannot decode (a
// bad header, data that end inside it, an unexpected failure) leaves the
// trace unusable, and the loop decodes the flight in its turn.
void decodeAhead(FlightAhead& job, const FlightsAhead::Context& context) {
  FlightTrace& trace = job.trace;
  DecoderState decoder;
  std::swap(decoder.buffer, job.buffer);
  try {
    NoConsole console;
    platform::FakeClock clock;
    CoreState core(console, clock, platform::InMemoryFolder{});
    resetCursor(decoder);
    if (readFlightHeader(decoder)) {
      const FlightHeader& flight = decoder.flight;
      // The first row's time, as the loop sets its clock.
      const RecordClock start{flight.hour, flight.minute, flight.second,
                              context.intervalInFlightHeader ? flight.interval : std::uint16_t{6}};
      trace.output = context.columns;
      prepareColumns(trace.output, flight.channelFlags);
      // Room for the usual texts and steps at once (some ten bytes of text
      // for each byte of a flight): room grown step by step would leave the
      // old room behind at each step. Room not written takes no memory.
      const std::size_t flightLength = decoder.buffer.flightLength;
      trace.texts.reserve(std::min(context.textRoom, 12 * flightLength) + 4096);
      trace.steps.reserve(flightLength / 4);  // a record takes four bytes at least
      trace.figures.reserve(flightLength / 32);
      try {
        traceRecords(core, decoder, trace, context, start);
      } catch (const FlightAbandoned&) {
        trace.complete = true;  // the cursor says how the data ended
      }
      trace.cursor = decoder.cursor;
      trace.record = decoder.record;
      trace.usable = true;
    }
  } catch (...) {
    trace.usable = false;
  }
  std::swap(decoder.buffer, job.buffer);
}

}  // namespace

unsigned defaultAheadThreads() {
  const unsigned processors = platform::usableProcessors();
  return processors <= 1 ? 0 : std::min(processors - 1, 3u);
}

FlightsAhead::FlightsAhead(const DecoderState& decoder, const SharedState& texts, const OutputState& columns,
                           platform::File& dataFile, unsigned threads)
    : directory_(decoder.directory),
      context_{texts, columns, decoder.header.fuelFlowTenths, decoder.header.intervalInFlightHeader,
               decoder.aheadTextRoom},
      dataFile_(dataFile),
      threads_(std::max(threads, 1u)),
      loopTakesUnbegun_(decoder.aheadLoopTakesUnbegun) {}

FlightsAhead::~FlightsAhead() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  toDo_.notify_all();
  for (std::thread& worker : workers_) worker.join();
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
    decodeAhead(*job, context_);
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
  trace.texts.clear();
  trace.steps.clear();
  trace.figures.clear();
  trace.rows = 0;
  trace.complete = false;
  job->failedPiece = kPieceCount;
  job->readFailure = ErrorCode::None;
  job->begun = false;
  job->decoded = false;
  return job;
}

// Reads flights from entry `first` on (the file stands at its start) or,
// while flights are queued, from the one after the last queued, until a
// flight per thread and one more are queued.
void FlightsAhead::readAhead(int first) {
  const auto& entries = directory_.entries;
  if (!queue_.empty() && queue_.back()->failedPiece != kPieceCount) return;  // the loop reads the rest first
  auto next = static_cast<std::size_t>(queue_.empty() ? first : queue_.back()->index + 1);
  for (; queue_.size() < threads_ + 1 && next < entries.size(); ++next) {
    const std::uint32_t length = entries[next].lengthBytes;
    if (length == 0) continue;             // the loop passes over it
    if (length > kMaxFlightBytes) return;  // the loop reads it, and skips its rest
    std::unique_ptr<FlightAhead> job = spareJob();
    job->index = static_cast<int>(next);
    startFlightBuffer(job->buffer, length);
    job->failedPiece = readFlightPiecesUnreported(job->buffer, dataFile_, job->readFailure);
    const bool readWhole = job->failedPiece == kPieceCount;
    if (readWhole) {
      {
        const std::lock_guard lock(mutex_);
        waiting_.push_back(job.get());
      }
      toDo_.notify_one();
      // Workers start as flights come: a file of one flight needs one.
      if (workers_.size() < std::min(threads_, queue_.size() + 1)) startWorker();
    } else {
      job->decoded = true;  // nothing to decode: the loop reads the rest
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
