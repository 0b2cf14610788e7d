#include "decoder/extract_flights.h"

#include <optional>
#include <string>

#include "core/checks.h"
#include "core/errors.h"
#include "decoder/flight_framing.h"
#include "decoder/flight_heading.h"
#include "decoder/flight_records.h"
#include "decoder/flights_ahead.h"
#include "platform/signals.h"

namespace torvix {

namespace {

// Fills the flight's row of the summary table; the record interval comes
// from the flight header on instruments that record it there.
void storeFlightTableRow(DecoderState& decoder, int n) {
  FlightTableRow& row = decoder.flightTable[n];
  row = flightTableRowOf(decoder.flight, decoder.header.intervalInFlightHeader);
  decoder.clock.intervalSeconds = row.intervalSeconds;
}

void setFlightClockAndUnits(DecoderState& decoder) {
  const FlightHeader& flight = decoder.flight;
  decoder.clock.hour = flight.hour;
  decoder.clock.minute = flight.minute;
  decoder.clock.second = flight.second;
  decoder.engineTempUnit = engineTempUnitOf(flight);
  decoder.oatTempUnit = oatTempUnitOf(flight);
}

FlightHeading headingOf(const DecoderState& decoder, int n) {
  return flightHeadingOf(decoder, n, decoder.flightTable[n], decoder.engineTempUnit, decoder.oatTempUnit);
}

// The flight's bytes, read ahead or (when they were not) read now.
void takeFlightData(Decoding& d, platform::File& dataFile, std::uint32_t length, FlightAhead* ahead) {
  if (ahead == nullptr) {
    readFlightData(d.work.errors, d.decoder, dataFile, length);
    return;
  }
  TORVIX_CHECK(ahead->done);  // no worker holds its buffer
  std::swap(d.decoder.buffer, ahead->buffer);
  finishFlightRead(d.work.errors, d.decoder.buffer, dataFile, ahead->failedPiece, ahead->readFailure);
}

// The flight's output: the one opened ahead, or a new one.
std::optional<std::string> beginOutput(Decoding& d, int n, FlightAhead* ahead) {
  const FlightHeading heading = headingOf(d.decoder, n);
  if (ahead != nullptr && ahead->output) return d.consumer.beginFlightAhead(*ahead->output, heading, d.output);
  return d.consumer.beginFlight(heading, d.output);
}

// The flight's records: their events told when they were written ahead,
// else decoded now.
void flightRecords(Decoding& d, const FlightsAhead* flightsAhead, FlightAhead* ahead) {
  DecoderState& decoder = d.decoder;
  if (ahead != nullptr && ahead->written) {
    ahead->events.replay(d.events);
    d.output = std::move(ahead->channels);
    decoder.cursor = ahead->cursor;
    decoder.rowsWritten = ahead->rows;
    decoder.clock = ahead->clock;
    return;
  }
  TORVIX_CHECK(flightsAhead == nullptr || !flightsAhead->outputsOpenAhead());
  LiveRecordEvents live(d.events, decoder.buffer.flightLength);
  FlightRecords records{decoder, d.output, d.consumer};
  decodeRecords(records, live);
}

// What the flight's data met, the same whether its records were decoded
// now or ahead (the cursor and buffer come back from a worker).
FlightDataTroubles troublesOf(DecoderState& decoder) {
  const FlightCursor& cursor = decoder.cursor;
  FlightDataTroubles troubles;
  troubles.badRecords = cursor.badRecords;
  troubles.badRecordTimes = cursor.badRecordTimes;
  // A flight's length counts whole words, so one byte past its last record
  // is the padding of an odd length; more is a record cut off.
  troubles.cutShort = decoder.buffer.cutByEndOfFile ||
                      (cursor.endOfData == EndOfData::InsideRecord && cursor.partialRecordBytes > 1);
  troubles.overran = cursor.overrun || decoder.buffer.oversized;
  if (cursor.endedByConsumer) troubles.rowsOverCap = cursor.rowsCut + rowsAfterCursor(decoder);
  return troubles;
}

// What the flight's end hands on: its rows, troubles, heading and bytes.
FlightEnd flightEndOf(const DecoderState& decoder, int n, const FlightDataTroubles& troubles) {
  static_assert(kFlightBytePieces == kPieceCount);
  FlightEnd end{n, decoder.rowsWritten, decoder.clock.intervalSeconds, troubles, headingOf(decoder, n), {}};
  const FlightBuffer& buffer = decoder.buffer;
  for (std::size_t piece = 0; piece < kPieceCount; ++piece) {
    const auto* start = reinterpret_cast<const char*>(buffer.bytes.data()) + piece * kPieceSize;
    end.bytes[piece] = std::string_view(start, buffer.pieceLength[piece]);
  }
  return end;
}

// One flight; returns after its end-of-flight step. `flightsAhead`: the
// flights read (and perhaps decoded) ahead, or nullptr.
void extractFlight(Decoding& d, platform::File& dataFile, int n, std::uint32_t length, FlightsAhead* flightsAhead) {
  FlightAhead* const ahead = flightsAhead != nullptr ? flightsAhead->take(n) : nullptr;
  DecoderState& decoder = d.decoder;
  takeFlightData(d, dataFile, length, ahead);
  resetCursor(decoder);
  bool begun = false;
  try {
    const bool headerGood = readFlightHeader(decoder);
    storeFlightTableRow(decoder, n);
    if (!headerGood) {
      d.events.flightHeaderRefused(decoder.flight);
      return;
    }
    setFlightClockAndUnits(decoder);
    prepareColumns(d.output, decoder.flight.channelFlags);
    const std::optional<std::string> outputName = beginOutput(d, n, ahead);
    if (!outputName) return;
    begun = true;
    decoder.rowsWritten = 0;
    d.events.flightBegun(decoder.flight, *outputName);
    flightRecords(d, flightsAhead, ahead);
  } catch (const FlightAbandoned&) {
    if (!begun) {
      // The data ended inside the flight header: nothing is written for it.
      d.events.flightDataEndsEarly();
      return;
    }
  }
  const FlightDataTroubles troubles = troublesOf(decoder);
  d.events.flightDataDone(troubles);
  // The directory promised more than the file holds: say that this flight's
  // file lacks its end, rather than leave a short file unexplained.
  if (decoder.buffer.cutByEndOfFile) reportFileFailure(d.work.errors, kFlightCutByEndOfFile, /*counted=*/false);
  d.consumer.endFlight(flightEndOf(decoder, n, troubles));
  d.events.flightEnded();
}

}  // namespace

void extractFlights(Decoding& decoding, platform::File& dataFile) {
  const auto& entries = decoding.decoder.directory.entries;
  std::optional<FlightsAhead> ahead;
  if (decoding.options.aheadWorkers != 0 && decoding.consumer.takesFlightsAhead()) {
    ahead.emplace(decoding.decoder, decoding.consumer, decoding.output, dataFile, decoding.options);
  }
  for (std::size_t n = 0; n < entries.size(); ++n) {
    platform::stopIfTerminationRequested();
    if (entries[n].lengthBytes == 0) continue;
    const int index = static_cast<int>(n);
    extractFlight(decoding, dataFile, index, entries[n].lengthBytes, ahead ? &*ahead : nullptr);
  }
}

}  // namespace torvix
