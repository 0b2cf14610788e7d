#pragma once
// The record loop of one flight: frames each data record, hands its rows
// on, and tells where the flight stands after each record. The same loop
// runs on the decoder's thread and on a worker that decodes a flight ahead
// of its turn; only where its events go differs. The live sink tells the
// decoding's events at once; the recording sink keeps the same events as
// values, and in the flight's turn RecordedEvents::replay tells them, so
// that what is shown and reported comes out the same.
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "decoder/data_file_records.h"
#include "decoder/decode_events.h"
#include "output/channel_columns.h"
#include "output/flight_consumer.h"

namespace torvix {

// What one flight's record loop works on.
struct FlightRecords {
  DecoderState& decoder;  // the flight's bytes, cursor, record, clock and rows
  OutputState& output;    // the channel values
  RowReceiver& rows;
};

// Which records' figures are told: the flight's first, the one after a
// bad record (another line came between), and each that moves a figure.
// Most records move none, and finding that takes no division.
class ProgressTracker {
 public:
  void start(std::uint32_t flightLength);
  // Something else was told: the next figures are told whatever they are.
  void tellNext() { tellNext_ = true; }
  // The figures after the record the decoder stands after, when they are
  // to be told.
  std::optional<FlightProgress> after(const DecoderState& decoder);

 private:
  bool tellNext_ = true;
  std::uint64_t length_ = 0;
  std::int64_t hundredths_ = 0;
  std::uint64_t share_ = 0;
  // The bytes read that give the share told: from shareFrom_ to below shareTo_.
  std::uint64_t shareFrom_ = 0, shareTo_ = 0;
};

class LiveRecordEvents;
class RecordedEvents;

// Frames and decodes the flight's records after its header until its data
// end, handing each row on. Throws FlightAbandoned when the data end inside
// a record (the cursor says so). After each record its events go to the
// sink: badRecord() when it failed its checksum (it gives no rows), then
// recordDone() with the decoder's clock, rows and cursor standing after it.
// One loop for both sinks (the sink's calls are bound when it is built, not
// looked up per record).
void decodeRecords(FlightRecords& flight, LiveRecordEvents& events);
void decodeRecords(FlightRecords& flight, RecordedEvents& events);

// The live sink: tells the decoding's events at once.
class LiveRecordEvents {
 public:
  LiveRecordEvents(DecodeEvents& events, std::uint32_t flightLength) : events_(events) {
    tracker_.start(flightLength);
  }
  void badRecord() {
    events_.badRecord();
    tracker_.tellNext();
  }
  void recordDone(const DecoderState& decoder) {
    if (const std::optional<FlightProgress> figures = tracker_.after(decoder)) events_.progress(*figures);
  }

 private:
  DecodeEvents& events_;
  ProgressTracker tracker_;
};

struct RecordingStopped {};

// The recording sink, for a flight decoded ahead: the same events, kept.
class RecordedEvents {
 public:
  // Ready for a flight of `flightLength` bytes. Once `stop` is set, the
  // next record throws RecordingStopped: the decoding is ending.
  void start(std::uint32_t flightLength, const std::atomic<bool>& stop);
  void badRecord();
  void recordDone(const DecoderState& decoder);
  // In the flight's turn: tells the kept events, in their order.
  void replay(DecodeEvents& events) const;

 private:
  // A bad record, or the figures of a progress (its hundredths follow
  // from its seconds): 16 bytes, so that a long flight's events stay small.
  struct Event {
    std::int64_t seconds = 0;
    std::uint32_t share = 0;
    bool badRecord = false;
  };
  std::vector<Event> events_;
  const std::atomic<bool>* stop_ = nullptr;
  ProgressTracker tracker_;
};

// The rows the records after the cursor hold, framed but neither decoded
// nor handed on (nothing is reported): what a flight ended by its consumer
// leaves out. The cursor and record stand as they were afterwards.
std::uint32_t rowsAfterCursor(DecoderState& decoder);

}  // namespace torvix
