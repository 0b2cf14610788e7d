#include "decoder/flight_records.h"

#include <string_view>

#include "decoder/flight_framing.h"
#include "output/record_decompression.h"
#include "output/text_formats.h"

namespace torvix {

namespace {

// Hands `count` rows of the current values on, each one record interval
// after the one before. A receiver that asks for the flight to end stops
// the rows of this call; the flight then ends after the current record.
void deliverRows(FlightRecords& f, unsigned count) {
  DecoderState& decoder = f.decoder;
  for (unsigned n = 0; n < count; ++n) {
    const DecodedRow row{decoder.rowsWritten + 1, decoder.clock.hour, decoder.clock.minute, decoder.clock.second,
                         f.output};
    const RowOutcome outcome = f.rows.row(row);
    advanceClock(decoder.clock);
    ++decoder.rowsWritten;
    if (outcome == RowOutcome::EndFlight) {
      endFlightAtRecordBoundary(decoder.cursor, count - n - 1);
      return;
    }
  }
}

template <typename Events>
void decodeRecordsWith(FlightRecords& f, Events& events) {
  DecoderState& decoder = f.decoder;
  std::uint32_t recordStart = decoder.cursor.consumed;
  try {
    while (decoder.cursor.endOfData == EndOfData::None) {
      recordStart = decoder.cursor.consumed;
      if (!frameRecord(decoder)) {
        ++decoder.cursor.badRecords;
        const RecordClock& clock = decoder.clock;
        decoder.cursor.badRecordTimes.push_back({clock.hour, clock.minute, clock.second});
        events.badRecord();
      } else {
        // The repeats show the values before the record; then its own row.
        if (decoder.record.repeatCount != 0) deliverRows(f, decoder.record.repeatCount);
        decodeRecord(f.output, decoder.record);
        deliverRows(f, 1);
      }
      events.recordDone(decoder);
    }
  } catch (const FlightAbandoned&) {
    decoder.cursor.partialRecordBytes = decoder.cursor.consumed - recordStart;
    throw;
  }
}

}  // namespace

void decodeRecords(FlightRecords& flight, LiveRecordEvents& events) { decodeRecordsWith(flight, events); }
void decodeRecords(FlightRecords& flight, RecordedEvents& events) { decodeRecordsWith(flight, events); }

void ProgressTracker::start(std::uint32_t flightLength) {
  *this = ProgressTracker{};
  length_ = flightLength;
}

std::optional<FlightProgress> ProgressTracker::after(const DecoderState& decoder) {
  const std::int64_t seconds = flightSeconds(decoder.clock.intervalSeconds, decoder.rowsWritten);
  const std::int64_t hundredths = progressHundredths(seconds);
  const std::uint64_t consumed = decoder.cursor.consumed;
  if (!tellNext_ && hundredths == hundredths_ && consumed >= shareFrom_ && consumed < shareTo_) return std::nullopt;
  const std::uint64_t share = progressShare(consumed, length_);
  // The consumed counts that give this share: 200 c + L from 2 s L up to
  // below 2 (s + 1) L.
  shareFrom_ = share == 0 ? 0 : ((2 * share - 1) * length_ + 199) / 200;
  shareTo_ = ((2 * share + 1) * length_ + 199) / 200;
  if (!tellNext_ && hundredths == hundredths_ && share == share_) return std::nullopt;
  tellNext_ = false;
  hundredths_ = hundredths;
  share_ = share;
  return FlightProgress{seconds, hundredths, share};
}

void RecordedEvents::start(std::uint32_t flightLength, const std::atomic<bool>& stop) {
  events_.clear();
  // Room for the events at once: room grown event by event would leave the
  // old room behind at each step. Room not written takes no memory.
  events_.reserve(flightLength / 16);
  stop_ = &stop;
  tracker_.start(flightLength);
}

void RecordedEvents::badRecord() {
  events_.push_back(Event{0, 0, true});
  tracker_.tellNext();
}

void RecordedEvents::recordDone(const DecoderState& decoder) {
  if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) throw RecordingStopped{};
  if (const std::optional<FlightProgress> figures = tracker_.after(decoder)) {
    events_.push_back(Event{figures->seconds, static_cast<std::uint32_t>(figures->share), false});
  }
}

void RecordedEvents::replay(DecodeEvents& events) const {
  for (const Event& event : events_) {
    if (event.badRecord) {
      events.badRecord();
    } else {
      events.progress(FlightProgress{event.seconds, progressHundredths(event.seconds), event.share});
    }
  }
}

std::uint32_t rowsAfterCursor(DecoderState& decoder) {
  const FlightCursor cursor = decoder.cursor;
  const DataRecord record = decoder.record;
  std::uint32_t rows = 0;
  decoder.cursor.endOfData = EndOfData::None;
  try {
    while (decoder.cursor.endOfData == EndOfData::None) {
      if (frameRecord(decoder)) rows += decoder.record.repeatCount + 1u;
    }
  } catch (const FlightAbandoned&) {
    // The rest ends inside a record or runs past the buffer: the rows of
    // the whole records before are counted.
  }
  decoder.cursor = cursor;
  decoder.record = record;
  return rows;
}

}  // namespace torvix
