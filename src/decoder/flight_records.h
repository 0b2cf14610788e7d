#pragma once
// The record loop of one flight: frames each data record, hands its rows
// on, and tells where the flight stands after each record. The same loop
// runs on the decoder's thread and on a worker that decodes a flight ahead
// of its turn; only where its events go differs. A live sink reports a bad
// record and draws the progress at once; a recording sink keeps what the
// live one would need, and in the flight's turn replayRecords plays that
// through the live sink, so the screen and the reports come out the same.
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "decoder/data_file_records.h"
#include "output/channel_columns.h"
#include "output/flight_consumer.h"

namespace torvix {

struct CoreState;

// What one flight's record loop works on.
struct FlightRecords {
  CoreState& core;        // takes the record decoder's overflow reports
  DecoderState& decoder;  // the flight's bytes, cursor, record, clock and rows
  OutputState& output;    // the channel values
  RowReceiver& rows;
};

class LiveRecordEvents;
class RecordTrace;

// Frames and decodes the flight's records after its header until its data
// end, handing each row on. Throws FlightAbandoned when the data end inside
// a record (the cursor says so). After each record its events go to the
// sink: badRecord() when it failed its checksum (it gives no rows), then
// recordDone() with the decoder's clock, rows and cursor standing after it.
// One loop for both sinks (the sink's calls are bound when it is built, not
// looked up per record).
void decodeRecords(FlightRecords& flight, LiveRecordEvents& events);
void decodeRecords(FlightRecords& flight, RecordTrace& events);

// The live sink: reports and draws on the decoder's screen at once.
class LiveRecordEvents {
 public:
  LiveRecordEvents(CoreState& core, ProgressShown& shown) : core_(core), shown_(shown) {}
  void badRecord();
  void recordDone(const DecoderState& decoder);

 private:
  CoreState& core_;
  ProgressShown& shown_;  // what the progress line last showed
};

// A record as the live sink must see it in the flight's turn.
struct RecordStep {
  std::uint32_t consumed = 0;  // bytes of the flight read up to the record's end
  std::uint32_t rows = 0;      // rows of the flight handed on after it
  RecordClock clock;           // the time of the next row
  bool checksumGood = true;
};

struct RecordingStopped {};

// The recording sink, for a flight decoded ahead. It keeps only the records
// the live sink does something for: the first, each bad one and the one
// after it (the screen changed), each that moves the progress figures, and
// the flight's last. The live sink would write nothing for the others.
class RecordTrace {
 public:
  // Ready for a flight of `flightLength` bytes. Once `stop` is set, the
  // next record throws RecordingStopped: the decoding is ending.
  void start(std::uint32_t flightLength, const std::atomic<bool>& stop);
  void badRecord() { badRecord_ = true; }
  void recordDone(const DecoderState& decoder);
  // After the flight's last record, however the flight ended.
  void finish();

  const std::vector<RecordStep>& steps() const { return steps_; }

 private:
  std::vector<RecordStep> steps_;
  const std::atomic<bool>* stop_ = nullptr;
  std::optional<RecordStep> last_;  // the last record, when it was not kept
  std::uint32_t flightLength_ = 0;
  std::int64_t hundredths_ = 0;
  std::uint64_t share_ = 0;
  bool badRecord_ = false;
  bool afterBadRecord_ = false;
};

// The rows the records after the cursor hold, framed but neither decoded
// nor handed on (nothing is reported): what a flight ended by its consumer
// leaves out. The cursor and record stand as they were afterwards.
std::uint32_t rowsAfterCursor(DecoderState& decoder);

// In the flight's turn: the recorded records through the live sink, the
// decoder's clock, rows and cursor set as each record left them.
void replayRecords(const RecordTrace& trace, DecoderState& decoder, LiveRecordEvents& live);

}  // namespace torvix
