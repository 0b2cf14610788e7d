#include "decoder/extract_flights.h"

#include <optional>
#include <string>

#include "core/core_state.h"
#include "core/errors.h"
#include "decoder/flight_framing.h"
#include "decoder/flights_ahead.h"
#include "output/csv_writer.h"
#include "output/record_decompression.h"
#include "output/text_formats.h"

namespace torvix {

namespace {

constexpr int kFileNameColumn = 13;
constexpr int kDateColumn = 25;
constexpr int kTimeColumn = 34;
constexpr int kHoursColumn = 44;
constexpr int kShareColumn = 57;

constexpr std::uint32_t kEngineDegreesFBit = 1u << 28;
constexpr std::uint8_t kOatDegreesFBit = 1u << 5;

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

void printFlightLine(CoreState& core, const FlightHeader& flight, const std::string& outputName) {
  auto& screen = core.screen;
  screen.print("Flt#");
  screen.printNumber(flight.flightNumber);
  screen.print("- ");
  screen.moveToColumn(kFileNameColumn);
  screen.print(outputName);
  screen.moveToColumn(kDateColumn);
  screen.print(formatDate(flight.month, flight.day, flight.year));
  screen.moveToColumn(kTimeColumn);
  screen.print(formatClockTime(flight.hour, flight.minute, flight.second));
}

// Whether the screen stands as the progress line last left it.
bool screenAsProgressLeftIt(const platform::Screen& screen, const ProgressShown& shown) {
  return shown.valid && shown.screenVersion == screen.contentVersion() && shown.row == screen.cursorRow() &&
         shown.column == screen.cursorColumn();
}

// Writes the progress figures, the hours text given, and notes what the
// screen then shows. `sameScreen`: the screen stands as the progress line
// last left it.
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
void printProgress(CoreState& core, DecoderState& decoder, std::uint32_t flightLength) {
  auto& screen = core.screen;
  ProgressShown& shown = decoder.progressShown;
  const std::int64_t seconds = flightSeconds(decoder.clock.intervalSeconds, decoder.rowsWritten);
  const std::int64_t hundredths = progressHundredths(seconds);
  const std::uint64_t consumed = decoder.cursor.consumed;
  const bool sameScreen = screenAsProgressLeftIt(screen, shown);
  const std::uint64_t length = flightLength;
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

// printProgress with figures a worker worked out, for a record whose
// figures differ from the record's before. The bytes that keep the share
// are not known then: printProgress works them out again when next called.
void printProgressFigures(CoreState& core, DecoderState& decoder, const ProgressFigures& figures) {
  ProgressShown& shown = decoder.progressShown;
  const bool sameScreen = screenAsProgressLeftIt(core.screen, shown);
  shown.shareLength = 0;
  if (sameScreen && shown.hundredths == figures.hundredths && shown.share == figures.share) return;
  drawProgress(core.screen, shown, sameScreen, figures.hundredths, figures.share,
               std::string_view(figures.hours.data(), figures.hoursWidth));
}

// Hands `count` rows of the current values on, each one record interval
// after the one before. A consumer that asks for the flight to end stops
// the rows of this call; the flight then ends after the current record.
void deliverRows(Decoding& d, unsigned count) {
  DecoderState& decoder = d.decoder;
  for (unsigned n = 0; n < count; ++n) {
    const DecodedRow row{decoder.rowsWritten + 1, decoder.clock.hour, decoder.clock.minute, decoder.clock.second,
                         d.output};
    const RowOutcome outcome = d.consumer.row(row);
    advanceClock(decoder.clock);
    ++decoder.rowsWritten;
    if (outcome == RowOutcome::EndFlight) {
      endFlightAtRecordBoundary(decoder.cursor);
      return;
    }
  }
}

void decodeRecords(Decoding& d, std::uint32_t flightLength) {
  DecoderState& decoder = d.decoder;
  while (decoder.cursor.endOfData == EndOfData::None) {
    if (!frameRecord(decoder)) {
      raiseProgramError(d.core, ErrorCode::BadRecordChecksum, ErrorLocation::BadRecord);
    } else {
      // The repeats show the values before the record; then its own row.
      if (decoder.record.repeatCount != 0) deliverRows(d, decoder.record.repeatCount);
      decodeRecord(d.core, d.output, decoder.record);
      deliverRows(d, 1);
    }
    printProgress(d.core, decoder, flightLength);
  }
}

// decodeRecords for a flight a worker decoded and wrote ahead: the same
// screen and reports, from the worker's steps. Each failed write is
// reported with the rows of its step, as the writer would have reported it.
void replayRecords(Decoding& d, FlightTrace& trace, std::uint32_t flightLength) {
  if (trace.unforeseen) std::rethrow_exception(trace.unforeseen);
  DecoderState& decoder = d.decoder;
  const ProgressFigures* figures = trace.figures.data();  // of the next step whose figures move
  auto failure = trace.failures.cbegin();
  for (std::size_t k = 0; k < trace.steps.size(); ++k) {
    const RecordStep& step = trace.steps[k];
    if (!step.checksumGood) raiseProgramError(d.core, ErrorCode::BadRecordChecksum, ErrorLocation::BadRecord);
    for (; failure != trace.failures.cend() && failure->step == k; ++failure) {
      reportFailure(d.core, failure->code, ErrorLocation::WriteRow);
    }
    decoder.rowsWritten = step.rows;
    decoder.clock.hour = step.hour;
    decoder.clock.minute = step.minute;
    decoder.clock.second = step.second;
    decoder.cursor.consumed = step.consumed;
    if (step.progressMoves) {
      printProgressFigures(d.core, decoder, *figures++);
    } else if (!screenAsProgressLeftIt(d.core.screen, decoder.progressShown)) {
      // Figures as the step before, on a screen that changed since.
      printProgress(d.core, decoder, flightLength);
    }
    // Otherwise the figures are the step before's on a screen that stands
    // as the progress line left it: printProgress would write nothing.
  }
  d.output = std::move(trace.output);
  decoder.cursor = trace.cursor;
}

// The flight's bytes, read ahead or (when they were not) read now.
void takeFlightData(Decoding& d, platform::File& dataFile, std::uint32_t length, FlightAhead* ahead) {
  if (ahead == nullptr) {
    readFlightData(d.core, d.decoder, dataFile, length);
    return;
  }
  std::swap(d.decoder.buffer, ahead->buffer);
  finishFlightRead(d.core, d.decoder.buffer, dataFile, ahead->failedPiece, ahead->readFailure);
}

// One flight; returns after its end-of-flight step. `ahead` is the flight
// read (and perhaps decoded) ahead, or nullptr.
void extractFlight(Decoding& d, platform::File& dataFile, int n, std::uint32_t length, FlightAhead* ahead) {
  DecoderState& decoder = d.decoder;
  CoreState& core = d.core;
  takeFlightData(d, dataFile, length, ahead);
  resetCursor(decoder);
  bool begun = false;
  try {
    const bool headerGood = readFlightHeader(decoder);
    storeFlightTableRow(decoder, n);
    if (!headerGood) {
      core.screen.print("LineCS=");
      core.screen.printNumber(decoder.flight.checksum);
      core.screen.lineEnd();
      raiseProgramError(core, ErrorCode::BadFlightHeaderChecksum, ErrorLocation::BadFlightHeader);
      return;
    }
    setFlightClockAndUnits(decoder);
    prepareColumns(d.output, decoder.flight.channelFlags);
    std::optional<std::string> outputName =
        ahead != nullptr && ahead->fileAhead
            ? takeCsvFileAhead(core, *d.consumer.csvRows(), ahead->file, headingOf(decoder, n), d.output)
            : d.consumer.beginFlight(headingOf(decoder, n), d.output);
    if (!outputName) return;
    begun = true;
    decoder.rowsWritten = 0;
    printFlightLine(core, decoder.flight, *outputName);
    if (ahead != nullptr && ahead->trace.usable) {
      replayRecords(d, ahead->trace, length);
    } else {
      decodeRecords(d, length);
    }
  } catch (const FlightAbandoned&) {
    if (!begun) {
      // The data ended inside the flight header: nothing is written for it.
      core.screen.printLine(kFlightDataEndsEarly);
      return;
    }
  }
  if (decoder.cursor.overrun || decoder.buffer.oversized) core.screen.printLine("FltOverrunErr");
  // The directory promised more than the file holds: say that this flight's
  // file lacks its end, rather than leave a short file unexplained.
  if (decoder.buffer.cutByEndOfFile) reportFileFailure(core, kFlightCutByEndOfFile, /*counted=*/false);
  d.consumer.endFlight(FlightEnd{n, decoder.rowsWritten, decoder.clock.intervalSeconds});
  core.screen.lineEnd();
}

}  // namespace

FlightTableRow flightTableRowOf(const FlightHeader& flight, bool intervalInFlightHeader) {
  FlightTableRow row;
  row.flightNumber = flight.flightNumber;
  row.month = flight.month;
  row.day = flight.day;
  row.year = flight.year;
  row.hour = flight.hour;
  row.minute = flight.minute;
  row.second = flight.second;
  row.intervalSeconds = intervalInFlightHeader ? flight.interval : std::uint16_t{6};
  return row;
}

std::string_view engineTempUnitOf(const FlightHeader& flight) {
  return (flight.channelFlags & kEngineDegreesFBit) ? "F" : "C";
}

std::string_view oatTempUnitOf(const FlightHeader& flight) {
  return (flight.unitFlags & kOatDegreesFBit) ? "F" : "C";
}

FlightHeading flightHeadingOf(const DecoderState& decoder, int n, const FlightTableRow& row,
                              std::string_view engineTempUnit, std::string_view oatTempUnit) {
  const DownloadHeader& header = decoder.header;
  FlightHeading heading;
  heading.flightIndex = n;
  heading.dataFileName = decoder.selectedFile;
  heading.titleText = header.titleText;
  heading.unitId = header.unitId;
  heading.flight = row;
  heading.engineTempUnit = engineTempUnit;
  heading.oatTempUnit = oatTempUnit;
  heading.fuelUnitCode = header.fuelUnitCode;
  heading.fuelFlowTenths = header.fuelFlowTenths;
  return heading;
}

void extractFlights(Decoding& decoding, platform::File& dataFile) {
  const auto& entries = decoding.decoder.directory.entries;
  std::optional<FlightsAhead> ahead;
  if (decoding.options.aheadWorkers != 0 && decoding.consumer.csvRows() != nullptr) {
    ahead.emplace(decoding.core, decoding.decoder, *decoding.consumer.csvRows(), decoding.output, dataFile,
                  decoding.options);
  }
  for (std::size_t n = 0; n < entries.size(); ++n) {
    platform::stopIfTerminationRequested();
    if (entries[n].lengthBytes == 0) continue;
    const int index = static_cast<int>(n);
    extractFlight(decoding, dataFile, index, entries[n].lengthBytes, ahead ? ahead->take(index) : nullptr);
  }
}

}  // namespace torvix
