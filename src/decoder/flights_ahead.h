#pragma once
// Flights decoded ahead of their turn, on other threads. The flight loop
// stays in order on its own thread: it takes each flight's bytes, opens its
// file, writes its rows, draws the screen and reports every failure, just
// as a decoding without threads does. Ahead of it, workers frame and decode
// the next flights and make their rows' texts, which is most of the work;
// in its turn the loop writes those texts out. A worker touches nothing
// outside its own flight, so the files, their names, the screen and the
// summary are the same, byte for byte.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/shared_state.h"
#include "decoder/data_file_records.h"
#include "output/channel_columns.h"
#include "output/text_formats.h"
#include "platform/error_code.h"
#include "platform/files.h"

namespace torvix {

// The threads a decoding may use for flights ahead on this machine: one
// less than its processors, at most three (the loop itself, writing the
// rows, is then the slowest part), none on a single processor.
unsigned defaultAheadThreads();

// One data record of a flight as a worker found it.
struct RecordStep {
  std::uint32_t consumed = 0;  // bytes of the flight read up to the record's end
  std::uint32_t textEnd = 0;   // where the text of its own row ends in FlightTrace::texts
  std::uint16_t repeats = 0;   // rows of the values before it, before its own row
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

// What the loop needs of a flight decoded ahead: a record step for each
// record, and the texts of the rows, the values before the first record
// first; each step's text starts where the one before ends. A step's own
// row has its time set; the loop sets the times of the repeats.
struct FlightTrace {
  // False when the loop decodes the flight itself: a bad flight header, data
  // that end inside it, or anything that went wrong, which the loop then
  // meets again in its place.
  bool usable = false;
  std::string texts;
  std::uint32_t firstTextEnd = 0;
  std::size_t timeOffset = 0;  // of the time in each row's text
  std::uint32_t rows = 0;      // the rows the steps hand on
  std::vector<RecordStep> steps;
  std::vector<ProgressFigures> figures;  // one for each step whose figures move
  // False when the steps stop before the flight's end (the texts grew too
  // long to keep): the loop decodes the rest itself, from the state below.
  bool complete = false;
  // The worker's state after the last step.
  FlightCursor cursor;
  DataRecord record;
  OutputState output;
};

// One flight read ahead.
struct FlightAhead {
  int index = 0;  // directory entry
  FlightBuffer buffer;
  // A read that failed: reported in the flight's turn, when the rest of the
  // flight is read. No worker decodes such a flight.
  int failedPiece = kPieceCount;
  ErrorCode readFailure = ErrorCode::None;
  FlightTrace trace;
  // Guarded by the workers' mutex: a worker has begun it, and it is done
  // with (by a worker, or given back to the loop undecoded).
  bool begun = false;
  bool decoded = false;
};

// Reads the flights after the one in turn, one per thread and one more,
// and has them decoded by workers. The reading stays in file order: a
// flight is read ahead only when every flight before it was, and a flight
// longer than the buffer (skipped in part by a seek) or one whose read
// failed stops reading ahead until the loop has dealt with it.
class FlightsAhead {
 public:
  FlightsAhead(const DecoderState& decoder, const SharedState& texts, const OutputState& columns,
               platform::File& dataFile, unsigned threads);
  FlightsAhead(const FlightsAhead&) = delete;
  FlightsAhead& operator=(const FlightsAhead&) = delete;
  ~FlightsAhead();  // stops and waits for the workers

  // The flight of directory entry n, the next in turn, with its worker
  // done; nullptr when it was not read ahead (the loop reads it itself,
  // from where the file stands). Valid until the next call.
  FlightAhead* take(int n);

  // What a worker needs of the decoding, the same for every flight.
  struct Context {
    SharedState texts;
    OutputState columns;  // the channel table, before any flight's columns
    std::uint8_t fuelFlowTenths = 0;
    bool intervalInFlightHeader = false;
    std::size_t textRoom = 0;  // DecoderState::aheadTextRoom
  };

 private:
  void readAhead(int first);
  std::unique_ptr<FlightAhead> spareJob();
  void startWorker();
  void work();

  const FlightDirectory& directory_;
  const Context context_;
  platform::File& dataFile_;
  const std::size_t threads_;
  const bool loopTakesUnbegun_;
  std::deque<std::unique_ptr<FlightAhead>> queue_;  // read ahead, in file order
  std::unique_ptr<FlightAhead> current_;
  std::vector<std::unique_ptr<FlightAhead>> spare_;

  // The workers and what they share with the loop.
  std::mutex mutex_;
  std::condition_variable toDo_, done_;
  std::deque<FlightAhead*> waiting_;  // read, not yet begun by a worker, oldest first
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace torvix
