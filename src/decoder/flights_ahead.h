#pragma once
// Flights decoded ahead of their turn, on other threads. The flight loop
// stays in order on its own thread: it takes each flight's bytes, opens its
// file (in file order, ahead of its turn), draws the screen and reports
// every failure in turn, just as a decoding without threads does. Ahead of
// it, workers frame and decode the next flights and write their rows to
// their files, which is most of the work; a failed write is kept for the
// loop to report at its row. A worker touches nothing outside its own
// flight, so the files, their names, the screen and the summary are the
// same, byte for byte. Files opened for flights whose turn does not come
// (the decoding ends early) are removed.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/shared_state.h"
#include "decoder/data_file_records.h"
#include "decoder/decoding.h"
#include "output/channel_columns.h"
#include "output/csv_writer.h"
#include "output/text_formats.h"
#include "platform/error_code.h"
#include "platform/files.h"

namespace torvix {

// The threads a decoding may use for flights ahead on this machine: one
// less than its processors, at most four (each costs some 0.6 MiB of
// memory), none on a single processor.
unsigned defaultAheadThreads();

// A data record of a flight, as a worker found it, that the loop must look
// at: one that moves the progress figures, one it reports (a bad checksum,
// a failed write), the one after that, and the flight's last. The records
// between show nothing.
struct RecordStep {
  std::uint32_t consumed = 0;  // bytes of the flight read up to the record's end
  std::uint32_t rows = 0;      // rows of the flight written after it
  bool checksumGood = true;    // false: no rows, the loop reports it
  // The progress line's figures after it differ from those after the step
  // before (always, for the first step).
  bool progressMoves = true;
  // The clock after its rows: the time of the next row.
  std::uint8_t hour = 0, minute = 0, second = 0;
};

// The progress line's figures after a record, the hours as text.
struct ProgressFigures {
  std::int64_t hundredths = 0;
  std::uint64_t share = 0;
  std::array<char, kMaxHoursText> hours{};
  std::size_t hoursWidth = 0;
};

// A write of a row that failed: the loop reports it with the rows of the
// step, before the step's figures.
struct WriteFailure {
  std::size_t step = 0;
  ErrorCode code = ErrorCode::None;
};

// What the loop needs of a flight a worker decoded and wrote: its steps, up
// to the end of the flight's data (or up to a failed write that ends the
// program).
struct FlightTrace {
  // False when the loop decodes the flight itself.
  bool usable = false;
  std::vector<RecordStep> steps;
  std::vector<ProgressFigures> figures;  // one for each step whose figures move
  std::vector<WriteFailure> failures;
  FlightCursor cursor;  // the worker's, at the flight's end
  // The flight's columns, set up when its file is opened; the values after
  // its last record once a worker has decoded it.
  OutputState output;
  // Anything unforeseen that stopped the worker: raised again in the
  // flight's turn.
  std::exception_ptr unforeseen;
};

// One flight read ahead.
struct FlightAhead {
  int index = 0;  // directory entry
  FlightBuffer buffer;
  // A read that failed: reported in the flight's turn, when the rest of the
  // flight is read. No file is opened for such a flight ahead.
  int failedPiece = kPieceCount;
  ErrorCode readFailure = ErrorCode::None;
  bool fileAhead = false;  // its file was opened ahead: its header is good
  CsvFileAhead file;
  FlightTrace trace;
  // Guarded by the workers' mutex: a worker has begun it, and it is done
  // with (by a worker, or given back to the loop undecoded).
  bool begun = false;
  bool decoded = false;
};

// Reads the flights after the one in turn, one per thread (two for a single one),
// opens their files and has them decoded and written by workers. The
// reading stays in file order: a flight is read ahead only when every
// flight before it was, and a flight longer than the buffer (skipped in
// part by a seek) or one whose read failed stops reading ahead until the
// loop has dealt with it.
class FlightsAhead {
 public:
  // `writer`: the CSV writer the flights' files go to in their turn.
  FlightsAhead(CoreState& core, const DecoderState& decoder, const CsvWriterState& writer, const OutputState& columns,
               platform::File& dataFile, const DecodeOptions& options);
  FlightsAhead(const FlightsAhead&) = delete;
  FlightsAhead& operator=(const FlightsAhead&) = delete;
  // Stops and waits for the workers, and removes the files of the flights
  // whose turn did not come.
  ~FlightsAhead();

  // The flight of directory entry n, the next in turn, with its worker
  // done; nullptr when it was not read ahead (the loop reads it itself,
  // from where the file stands). Valid until the next call.
  FlightAhead* take(int n);

  // What a worker needs of the decoding, the same for every flight.
  struct Context {
    SharedState texts;
    std::uint8_t fuelFlowTenths = 0;
    bool intervalInFlightHeader = false;
  };

 private:
  void readAhead(int first);
  bool openFileAhead(FlightAhead& job);
  std::unique_ptr<FlightAhead> spareJob();
  void discardFiles();
  void startWorker();
  void work();

  CoreState& core_;
  const DecoderState& decoder_;
  const CsvWriterState& writer_;
  const OutputState columns_;  // the channel table, before any flight's columns
  const Context context_;
  platform::File& dataFile_;
  const std::size_t threads_;
  const bool loopTakesUnbegun_;
  DecoderState headerReader_;  // reads the headers of flights read ahead
  std::deque<std::unique_ptr<FlightAhead>> queue_;  // read ahead, in file order
  std::unique_ptr<FlightAhead> current_;
  std::vector<std::unique_ptr<FlightAhead>> spare_;

  // The workers and what they share with the loop.
  std::mutex mutex_;
  std::condition_variable toDo_, done_;
  std::deque<FlightAhead*> waiting_;  // read, not yet begun by a worker, oldest first
  bool stopping_ = false;
  std::atomic<bool> abandoning_{false};  // workers stop inside a flight too
  std::vector<std::thread> workers_;
};

}  // namespace torvix
