#pragma once
// Flights decoded ahead of their turn, on worker threads. The flight loop
// stays in order on its own thread: it reads each flight's bytes and opens
// its output (in file order, ahead of the flight's turn), and in the
// flight's turn it tells the flight's events and reports, just as a
// decoding without workers does. Ahead of it, workers run the same record
// loop over the next flights into their outputs, keeping the events the
// flight's turn must tell.
//
// The rules that keep the results those of the loop alone:
// - Only the loop's thread reads the data file, opens, names, hands over and
//   removes outputs, tells events and reports (checked at each entry).
// - While outputs are open ahead, every flight's rows are written ahead: by a
//   worker, or by the loop itself as a worker would (a flight no worker has
//   begun); the loop writes rows in the flight's turn only when no output is
//   open ahead (checked before it does).
// - A worker touches only its own flight: its bytes, columns, output and
//   kept events; the loop looks at them only once the worker is done.
// - Any failure ahead (an output that cannot be opened, a write that fails,
//   anything unforeseen) ends decoding ahead: every output opened ahead whose
//   rows are not all written is removed, and the loop decodes from the
//   flight in turn on its own, meeting the failure where it would have.
// - Outputs opened for flights whose turn does not come (an early end) are
//   removed.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "decoder/data_file_records.h"
#include "decoder/decoding.h"
#include "decoder/flight_records.h"
#include "output/channel_columns.h"
#include "output/flight_consumer.h"
#include "platform/error_code.h"
#include "platform/files.h"

namespace torvix {

// The workers a decoding may use for flights ahead on this machine: one
// less than its processors, at most four (each costs some 0.6 MiB of
// memory), none on a single processor.
unsigned defaultAheadThreads();

// One flight read ahead.
struct FlightAhead {
  int index = 0;  // directory entry
  FlightBuffer buffer;
  // A read that failed: reported in the flight's turn, when the rest of the
  // flight is read. No output is opened for such a flight ahead.
  int failedPiece = kPieceCount;
  ErrorCode readFailure = ErrorCode::None;
  // Its output, opened ahead when its header is good; none when the loop
  // takes the flight as it comes.
  std::unique_ptr<FlightOutputAhead> output;
  // Its columns; once a worker has written it, the values after its last record.
  OutputState channels;
  RecordedEvents events;  // what its records tell, for its turn
  // Where the worker left the flight: its cursor, rows handed on and clock.
  FlightCursor cursor;
  std::uint32_t rows = 0;
  RecordClock clock;
  // Guarded by the workers' mutex: a worker has begun it; it is done with
  // (by a worker, or left to the loop); a worker wrote all its rows.
  bool begun = false;
  bool done = false;
  bool written = false;
};

// Reads the flights after the one in turn, one per worker (two for a single
// one), opens their outputs and has workers decode them. The reading stays
// in file order: a flight is read ahead only when every flight before it
// was, and a flight longer than the buffer (skipped in part by a seek) or
// one whose read failed stops reading ahead until the loop has dealt with it.
class FlightsAhead {
 public:
  // `consumer` must take flights ahead; options.aheadWorkers of them at most.
  FlightsAhead(const DecoderState& decoder, FlightConsumer& consumer, const OutputState& columns,
               platform::File& dataFile, const DecodeOptions& options);
  FlightsAhead(const FlightsAhead&) = delete;
  FlightsAhead& operator=(const FlightsAhead&) = delete;
  // Stops and waits for the workers, and removes the outputs of the flights
  // whose turn did not come.
  ~FlightsAhead();

  // The flight of directory entry n, the next in turn, done with by any
  // worker; nullptr when it was not read ahead (the loop reads it itself,
  // from where the file stands). Valid until the next call.
  FlightAhead* take(int n);

  // Whether outputs of flights after the one in turn are open. The loop
  // writes a flight's rows itself only when none is: rows written beside
  // them could fail for want of the room they take.
  bool outputsOpenAhead() const;

 private:
  struct Worker;
  void readAhead(int first);
  bool openOutputAhead(FlightAhead& job);
  std::unique_ptr<FlightAhead> spareJob();
  void decodeAlone();
  void stopWorkers();
  void startWorker();
  void work();
  void decodeAhead(FlightAhead& job, Worker& worker);
  void checkLoopThread() const;

  const DecoderState& decoder_;
  FlightConsumer& consumer_;
  const OutputState columns_;  // the channel table, before any flight's columns
  platform::File& dataFile_;
  const std::size_t threads_;
  const bool loopTakesUnbegun_;
  const std::thread::id loopThread_;
  DecoderState headerReader_;  // reads the headers of flights read ahead
  std::deque<std::unique_ptr<FlightAhead>> queue_;  // read ahead, in file order
  std::unique_ptr<FlightAhead> current_;
  std::vector<std::unique_ptr<FlightAhead>> spare_;
  std::unique_ptr<Worker> loopWorker_;  // for the flights the loop decodes ahead itself
  bool alone_ = false;  // decoding ahead has ended: the loop decodes the rest

  // The workers and what they share with the loop.
  std::mutex mutex_;
  std::condition_variable toDo_, done_;
  std::deque<FlightAhead*> waiting_;  // read, not yet begun by a worker, oldest first
  bool stopping_ = false;
  std::atomic<bool> abandoning_{false};  // workers stop inside a flight too
  std::atomic<bool> failedAhead_{false};  // something ahead went wrong
  std::vector<std::thread> workers_;
};

}  // namespace torvix
