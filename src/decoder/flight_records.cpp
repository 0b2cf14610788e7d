#include "decoder/flight_records.h"

#include <string_view>

#include "core/core_state.h"
#include "core/errors.h"
#include "decoder/flight_framing.h"
#include "output/record_decompression.h"
#include "output/text_formats.h"

namespace torvix {

namespace {

constexpr int kHoursColumn = 44;
constexpr int kShareColumn = 57;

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

// Whether the screen stands as the progress line last left it.
bool screenAsProgressLeftIt(const platform::Screen& screen, const ProgressShown& shown) {
  return shown.valid && shown.screenVersion == screen.contentVersion() && shown.row == screen.cursorRow() &&
         shown.column == screen.cursorColumn();
}

// Writes the progress figures and notes what the screen then shows.
// `sameScreen`: the screen stands as the progress line last left it.
void drawProgress(platform::Screen& screen, ProgressShown& shown, bool sameScreen, std::int64_t hundredths,
                  std::uint64_t share, std::string_view hours) {
  const auto hoursWidth = static_cast<int>(hours.size());
  screen.moveToColumn(kHoursColumn);
  screen.print(hours);
  if (sameScreen && shown.share == share && shown.hoursWidth == hoursWidth) {
    // Only the figure of hours moved on, in its old width: " Hours" and the
    // share stand as shown, and the cursor goes back to where writing the
    // share left it.
    screen.moveToColumn(shown.column);
  } else {
    screen.print(" Hours");
    screen.moveToColumn(kShareColumn);
    screen.printNumber(static_cast<double>(share));
  }
  shown.valid = true;
  shown.screenVersion = screen.contentVersion();
  shown.row = screen.cursorRow();
  shown.column = screen.cursorColumn();
  shown.hundredths = hundredths;
  shown.hoursWidth = hoursWidth;
  shown.share = share;
}

// The flight time so far and the share of the flight read, on the current
// row. Most records change neither figure: then the screen already shows
// them where they would go, and nothing is written. The bytes read that
// keep the share shown are kept with it, so that most records need no
// division to know it has not changed.
void printProgress(CoreState& core, ProgressShown& shown, const DecoderState& decoder) {
  auto& screen = core.screen;
  const std::int64_t seconds = flightSeconds(decoder.clock.intervalSeconds, decoder.rowsWritten);
  const std::int64_t hundredths = progressHundredths(seconds);
  const std::uint64_t consumed = decoder.cursor.consumed;
  const bool sameScreen = screenAsProgressLeftIt(screen, shown);
  const std::uint64_t length = decoder.buffer.flightLength;
  if (sameScreen && shown.hundredths == hundredths && shown.shareLength == length && consumed >= shown.shareFrom &&
      consumed < shown.shareTo) {
    return;
  }
  const std::uint64_t share = progressShare(consumed, length);
  // The consumed counts that give this share: 200 c + L from 2 s L up to
  // below 2 (s + 1) L.
  shown.shareLength = length;
  shown.shareFrom = share == 0 ? 0 : ((2 * share - 1) * length + 199) / 200;
  shown.shareTo = ((2 * share + 1) * length + 199) / 200;
  if (sameScreen && shown.hundredths == hundredths && shown.share == share) return;
  char hours[kMaxHoursText];
  const auto hoursWidth = static_cast<std::size_t>(putHoursText(hours, seconds, HoursPicture::Progress) - hours);
  drawProgress(screen, shown, sameScreen, hundredths, share, std::string_view(hours, hoursWidth));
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
        events.badRecord();
      } else {
        // The repeats show the values before the record; then its own row.
        if (decoder.record.repeatCount != 0) deliverRows(f, decoder.record.repeatCount);
        decodeRecord(f.core, f.output, decoder.record);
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

void LiveRecordEvents::badRecord() {
  raiseProgramError(core_, ErrorCode::BadRecordChecksum, ErrorLocation::BadRecord);
}

void LiveRecordEvents::recordDone(const DecoderState& decoder) {
  printProgress(core_, shown_, decoder);
}

void decodeRecords(FlightRecords& flight, LiveRecordEvents& events) { decodeRecordsWith(flight, events); }
void decodeRecords(FlightRecords& flight, RecordTrace& events) { decodeRecordsWith(flight, events); }

void RecordTrace::start(std::uint32_t flightLength, const std::atomic<bool>& stop) {
  steps_.clear();
  // Room for the steps at once: room grown step by step would leave the
  // old room behind at each step. Room not written takes no memory.
  steps_.reserve(flightLength / 16);
  stop_ = &stop;
  last_.reset();
  flightLength_ = flightLength;
  hundredths_ = 0;
  share_ = 0;
  badRecord_ = false;
  afterBadRecord_ = false;
}

void RecordTrace::recordDone(const DecoderState& decoder) {
  if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) throw RecordingStopped{};
  const RecordStep step{decoder.cursor.consumed, decoder.rowsWritten, decoder.clock, !badRecord_};
  // The figures as the live sink's progress line takes them after this record.
  const std::int64_t hundredths = progressHundredths(flightSeconds(step.clock.intervalSeconds, step.rows));
  const std::uint64_t share = progressShare(step.consumed, flightLength_);
  const bool figuresMove = steps_.empty() || hundredths != hundredths_ || share != share_;
  hundredths_ = hundredths;
  share_ = share;
  if (figuresMove || badRecord_ || afterBadRecord_) {
    steps_.push_back(step);
    last_.reset();
  } else {
    last_ = step;
  }
  afterBadRecord_ = badRecord_;
  badRecord_ = false;
}

void RecordTrace::finish() {
  if (last_) steps_.push_back(*last_);
  last_.reset();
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

void replayRecords(const RecordTrace& trace, DecoderState& decoder, LiveRecordEvents& live) {
  for (const RecordStep& step : trace.steps()) {
    decoder.cursor.consumed = step.consumed;
    decoder.rowsWritten = step.rows;
    decoder.clock = step.clock;
    if (!step.checksumGood) live.badRecord();
    live.recordDone(decoder);
  }
}

}  // namespace torvix
