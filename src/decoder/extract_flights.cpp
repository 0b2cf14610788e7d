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
  const FlightHeader& flight = decoder.flight;
  FlightTableRow& row = decoder.flightTable[n];
  row.flightNumber = flight.flightNumber;
  row.month = flight.month;
  row.day = flight.day;
  row.year = flight.year;
  row.hour = flight.hour;
  row.minute = flight.minute;
  row.second = flight.second;
  decoder.clock.intervalSeconds = decoder.header.intervalInFlightHeader ? flight.interval : std::uint16_t{6};
  row.intervalSeconds = decoder.clock.intervalSeconds;
}

void setFlightClockAndUnits(DecoderState& decoder) {
  const FlightHeader& flight = decoder.flight;
  decoder.clock.hour = flight.hour;
  decoder.clock.minute = flight.minute;
  decoder.clock.second = flight.second;
  decoder.engineTempUnit = (flight.channelFlags & kEngineDegreesFBit) ? "F" : "C";
  decoder.oatTempUnit = (flight.unitFlags & kOatDegreesFBit) ? "F" : "C";
}

FlightHeading headingOf(const DecoderState& decoder, int n) {
  const DownloadHeader& header = decoder.header;
  FlightHeading heading;
  heading.flightIndex = n;
  heading.dataFileName = decoder.selectedFile;
  heading.titleText = header.titleText;
  heading.unitId = header.unitId;
  heading.flight = decoder.flightTable[n];
  heading.engineTempUnit = decoder.engineTempUnit;
  heading.oatTempUnit = decoder.oatTempUnit;
  heading.fuelUnitCode = header.fuelUnitCode;
  heading.fuelFlowTenths = header.fuelFlowTenths;
  return heading;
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

// Writes a row made ahead, as deliverRows hands on a row of the values;
// false when the writer ended the flight.
bool deliverRowText(Decoding& d, CsvWriterState& csv, std::string_view text) {
  DecoderState& decoder = d.decoder;
  const RowOutcome outcome = writeCsvRowText(d.core, csv, decoder.rowsWritten + 1, text);
  advanceClock(decoder.clock);
  ++decoder.rowsWritten;
  if (outcome == RowOutcome::EndFlight) {
    endFlightAtRecordBoundary(decoder.cursor);
    return false;
  }
  return true;
}

// The repeats of a row made ahead, each with its own time set.
void deliverRepeats(Decoding& d, CsvWriterState& csv, char* text, std::size_t length, std::size_t timeOffset,
                    unsigned count) {
  const RecordClock& clock = d.decoder.clock;
  for (unsigned n = 0; n < count; ++n) {
    putClockTime(text + timeOffset, clock.hour, clock.minute, clock.second);
    if (!deliverRowText(d, csv, std::string_view(text, length))) return;
  }
}

// Rows made ahead that follow one another in a trace's texts, written
// together: a run is written when it fills the file's write buffer, ending
// with the row that fills it, so the file sees the same writes (and any
// failure comes at the same row) as when each row is handed to it alone.
class RowRun {
 public:
  RowRun(CoreState& core, platform::File& file) : core_(core), file_(file) {}
  // Rows from `begin` to `end`, the last of them the only one that may
  // fill the buffer.
  void add(const char* begin, const char* end) {
    if (begin != end_) {
      write();
      begin_ = begin;
    }
    end_ = end;
    if (file_.bufferedBytes() + static_cast<std::size_t>(end_ - begin_) >= platform::File::kWriteBufferSize) write();
  }
  // Makes the run one that rows from `begin` on continue: what it holds is
  // written unless it ends there.
  void continueAt(const char* begin) {
    if (begin != end_) {
      write();
      begin_ = end_ = begin;
    }
  }
  const char* begin() const { return begin_; }
  const platform::File& file() const { return file_; }
  // Writes what the run holds (before any other write to the file).
  void write() {
    if (begin_ != end_ && file_.isOpen()) {
      writeFile(core_, file_, std::string_view(begin_, static_cast<std::size_t>(end_ - begin_)), ErrorLocation::WriteRow);
    }
    begin_ = end_;
  }

 private:
  CoreState& core_;
  platform::File& file_;
  const char* begin_ = nullptr;
  const char* end_ = nullptr;
};

// What deliverRowText does for a row written in a run: the row counted, and
// the clock set as the worker's ran.
void countRunRows(DecoderState& decoder, const RecordStep& last, std::size_t rows) {
  decoder.rowsWritten += static_cast<std::uint32_t>(rows);
  decoder.clock.hour = last.hour;
  decoder.clock.minute = last.minute;
  decoder.clock.second = last.second;
}

// Where the text of step k's own row begins: where the text before it ends.
std::uint32_t textStart(const FlightTrace& trace, std::size_t k) {
  return k == 0 ? trace.firstTextEnd : trace.steps[k - 1].textEnd;
}

// A step the loop need not look at one by one: one good record without
// repeats whose progress figures stand.
bool isPlain(const RecordStep& step) { return step.checksumGood && step.repeats == 0 && !step.progressMoves; }

// The plain steps from `first` on (a plain one), on a screen that stands as
// the progress line left it: their rows join the run, and nothing is drawn
// (printProgress would write nothing). Stops after the row that fills the
// write buffer, so that the loop looks at the screen again after that
// write. Returns the step after the last one taken.
std::size_t replayPlainSteps(Decoding& d, RowRun& run, const FlightTrace& trace, std::size_t first) {
  const std::vector<RecordStep>& steps = trace.steps;
  const char* const texts = trace.texts.data();
  run.continueAt(texts + textStart(trace, first));
  // The run fills the buffer once it holds `room` bytes.
  const auto runStart = static_cast<std::uint32_t>(run.begin() - texts);
  const std::size_t room = platform::File::kWriteBufferSize - run.file().bufferedBytes();
  std::size_t k = first;
  while (k < steps.size() && isPlain(steps[k]) && steps[k].textEnd - runStart < room) ++k;
  const bool fills = k < steps.size() && isPlain(steps[k]);
  const std::size_t end = fills ? k + 1 : k;  // the row that fills it is taken too
  run.add(texts + textStart(trace, first), texts + steps[end - 1].textEnd);
  countRunRows(d.decoder, steps[end - 1], end - first);
  d.decoder.cursor.consumed = steps[end - 1].consumed;
  return end;
}

// Whether a flight's own rows can go to its file in runs: a file on disk
// (an in-memory file takes each write as it comes), and too few rows for the
// writer to end the flight early.
bool writesInRuns(const CsvWriterState& csv, const FlightTrace& trace) {
  return csv.flightFile.isOnDisk() && trace.rows <= kMaxCsvRows;
}

// decodeRecords for a flight a worker decoded ahead: the same rows, screen
// and reports, from the worker's steps and texts. Where the steps stop
// short of the flight's end, the loop decodes the rest from the worker's
// state.
void replayRecords(Decoding& d, CsvWriterState& csv, FlightTrace& trace, std::uint32_t flightLength) {
  DecoderState& decoder = d.decoder;
  char* const texts = trace.texts.data();
  std::uint32_t shownStart = 0, shownEnd = trace.firstTextEnd;  // the text of the current values
  const ProgressFigures* figures = trace.figures.data();  // of the next step whose figures move
  const bool inRuns = writesInRuns(csv, trace);
  RowRun run(d.core, csv.flightFile);
  const std::vector<RecordStep>& steps = trace.steps;
  for (std::size_t k = 0; k < steps.size();) {
    if (inRuns && isPlain(steps[k]) && screenAsProgressLeftIt(d.core.screen, decoder.progressShown)) {
      k = replayPlainSteps(d, run, trace, k);
      shownStart = textStart(trace, k - 1);
      shownEnd = steps[k - 1].textEnd;
      continue;
    }
    const RecordStep& step = steps[k++];
    if (!step.checksumGood) {
      raiseProgramError(d.core, ErrorCode::BadRecordChecksum, ErrorLocation::BadRecord);
    } else {
      if (step.repeats != 0) {
        run.write();
        deliverRepeats(d, csv, texts + shownStart, shownEnd - shownStart, trace.timeOffset, step.repeats);
      }
      shownStart = shownEnd;
      shownEnd = step.textEnd;
      if (inRuns) {
        run.add(texts + shownStart, texts + shownEnd);
        countRunRows(decoder, step, 1);
      } else {
        // The worker set the row's time, its clock running as the loop's
        // does; but when the consumer ended the flight among the repeats,
        // the clock stopped with them.
        if (decoder.cursor.endOfData != EndOfData::None) {
          putClockTime(texts + shownStart + trace.timeOffset, decoder.clock.hour, decoder.clock.minute,
                       decoder.clock.second);
        }
        deliverRowText(d, csv, std::string_view(texts + shownStart, shownEnd - shownStart));
      }
    }
    decoder.cursor.consumed = step.consumed;
    if (decoder.cursor.endOfData != EndOfData::None) {
      // The writer ended the flight: the worker's figures count rows that
      // were not written.
      printProgress(d.core, decoder, flightLength);
      break;
    }
    if (step.progressMoves) {
      printProgressFigures(d.core, decoder, *figures++);
    } else if (!screenAsProgressLeftIt(d.core.screen, decoder.progressShown)) {
      // Figures as the step before, on a screen that changed since.
      printProgress(d.core, decoder, flightLength);
    }
    // Otherwise the figures are the step before's on a screen that stands
    // as the progress line left it: printProgress would write nothing.
  }
  run.write();
  const bool endedByConsumer = decoder.cursor.endOfData != EndOfData::None;
  d.output = std::move(trace.output);
  if (endedByConsumer) return;
  decoder.cursor = trace.cursor;
  if (trace.complete) return;
  decoder.record = trace.record;
  decodeRecords(d, flightLength);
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
    std::optional<std::string> outputName = d.consumer.beginFlight(headingOf(decoder, n), d.output);
    if (!outputName) return;
    begun = true;
    decoder.rowsWritten = 0;
    printFlightLine(core, decoder.flight, *outputName);
    if (ahead != nullptr && ahead->trace.usable) {
      replayRecords(d, *d.consumer.csvRows(), ahead->trace, length);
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

void extractFlights(Decoding& decoding, platform::File& dataFile) {
  const auto& entries = decoding.decoder.directory.entries;
  std::optional<FlightsAhead> ahead;
  if (decoding.decoder.aheadThreads != 0 && decoding.consumer.csvRows() != nullptr) {
    ahead.emplace(decoding.decoder, decoding.core.shared, decoding.output, dataFile, decoding.decoder.aheadThreads);
  }
  for (std::size_t n = 0; n < entries.size(); ++n) {
    if (entries[n].lengthBytes == 0) continue;
    const int index = static_cast<int>(n);
    extractFlight(decoding, dataFile, index, entries[n].lengthBytes, ahead ? ahead->take(index) : nullptr);
  }
}

}  // namespace torvix
