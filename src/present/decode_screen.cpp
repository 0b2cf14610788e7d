/*
 * Writes the events of a decoding to the core's screen and offers two ways to run a decoding with
 * that display. decodeToCsvFilesOnScreen makes a DecodeScreen and hands it to decodeToCsvFiles,
 * which reports through it; decodeDataFile wraps this in title banners for the menu. A flight's
 * row is built by several events: flightBegun starts it and leaves it open, progress rewrites the
 * figures at its right, and flightEnded ends the line. Between progress calls, shown_ remembers
 * the figures and the state of the screen, so that only what changed is written.
 */
#include "present/decode_screen.h"

#include <string>

#include "core/screen_kit.h"
#include "decoder/decode_data_file.h"
#include "decoder/extract_flights.h"
#include "output/text_formats.h"

namespace torvix {

namespace {

// The columns of one flight's row, shared by flightBegun (name, date, time) and drawProgress
// (hours, share). A wider field must still end before the next column, or the later text
// overwrites it.
constexpr int kFileNameColumn = 13;
constexpr int kDateColumn = 25;
constexpr int kTimeColumn = 34;
constexpr int kHoursColumn = 44;
constexpr int kShareColumn = 57;

// Whether the screen stands as the progress line last left it.
bool screenAsProgressLeftIt(const platform::Screen& screen, const ProgressShown& shown) {
  // The valid flag keeps a fresh ProgressShown, all zeros, from being taken for a line already
  // drawn.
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
  // The width matters because \" Hours\" follows the figure directly: when the figure grows from
  // four characters to five, the word must move from column 48 to 49, so everything is written
  // again.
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
  // Noted after the writing, so that the version and cursor include this call's own output; taken
  // earlier, they would not match at the next call and the shortcut would be lost.
  shown.valid = true;
  shown.screenVersion = screen.contentVersion();
  shown.row = screen.cursorRow();
  shown.column = screen.cursorColumn();
  shown.hundredths = hundredths;
  shown.hoursWidth = hoursWidth;
  shown.share = share;
}

}  // namespace

void DecodeScreen::fatalFailure(ErrorCode code, ErrorLocation location, std::string_view message) {
  core_.screenFailures.fatalFailure(code, location, message);
}

void DecodeScreen::fileFailure(std::string_view lines, bool counted) {
  core_.screenFailures.fileFailure(lines, counted);
}

void DecodeScreen::headerLineRefused(const HeaderLine& /*line*/) {
  core_.screen.printLine(checksumFailureLine(ErrorCode::BadLineChecksum));
}

// Of the header lines, only the one with key letter C puts anything on the screen. The model and
// version are taken from h, not from the line, so h must already hold them.
void DecodeScreen::headerLine(const HeaderLine& line, const DownloadHeader& h) {
  if (line.keyLetter == "C") core_.screen.printLine("QMX" + h.modelText + "  Ver" + h.versionText);
}

void DecodeScreen::headerRead(const DownloadHeader& h, const FlightDirectory& /*directory*/) {
  platform::Screen& screen = core_.screen;
  screen.print(h.unitId);
  screen.nextZone();
  screen.print(formatDate(h.downloadMonth, h.downloadDay, h.downloadYear));
  screen.print(" ");
  screen.print(formatClockTime(h.downloadHour, h.downloadMinute, 0));
  screen.lineEnd();
  // The titles are fixed text, and the figures below follow the order of alarmLimits. A change to
  // that order must be made here too, or limits appear under the wrong title.
  screen.printLine(" Vhi  Vlo  DIF  Chi  CLD  Thi  Ohi  Olo");
  for (std::uint16_t limit : h.alarmLimits) screen.printNumber(limit);
  screen.lineEnd();
}

void DecodeScreen::flightHeaderRefused(const FlightHeader& flight) {
  platform::Screen& screen = core_.screen;
  screen.print("LineCS=");
  screen.printNumber(flight.checksum);
  screen.lineEnd();
  screen.printLine(checksumFailureLine(ErrorCode::BadFlightHeaderChecksum));
}

void DecodeScreen::flightDataEndsEarly() { core_.screen.printLine(kFlightDataEndsEarly); }

// No line end is written here: the cursor stays on the row, where progress then adds its figures.
void DecodeScreen::flightBegun(const FlightHeader& flight, std::string_view outputName) {
  platform::Screen& screen = core_.screen;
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

void DecodeScreen::badRecord() { core_.screen.printLine(checksumFailureLine(ErrorCode::BadRecordChecksum)); }

// The flight time so far and the share of the flight read, on the current
// row; nothing is written when the screen already shows them there.
void DecodeScreen::progress(const FlightProgress& figures) {
  platform::Screen& screen = core_.screen;
  // If another event has printed since, as badRecord does, this is false, and the figures are
  // written in full on the row the cursor is on now, even if they have not changed.
  const bool sameScreen = screenAsProgressLeftIt(screen, shown_);
  if (sameScreen && shown_.hundredths == figures.hundredths && shown_.share == figures.share) return;
  char hours[kMaxHoursText];
  // putHoursText returns the end of what it wrote, so the difference is the length. The view
  // passed on points into this local buffer; drawProgress keeps only its width.
  const auto hoursWidth =
      static_cast<std::size_t>(putHoursText(hours, figures.seconds, HoursPicture::Progress) - hours);
  drawProgress(screen, shown_, sameScreen, figures.hundredths, figures.share, std::string_view(hours, hoursWidth));
}

void DecodeScreen::flightDataDone(const FlightDataTroubles& troubles) {
  if (troubles.overran) core_.screen.printLine("FltOverrunErr");
}

void DecodeScreen::flightEnded() { core_.screen.lineEnd(); }

void DecodeScreen::fuelLine(const DownloadHeader& header) {
  platform::Screen& screen = core_.screen;
  const std::string_view unit = fuelUnitName(header.fuelUnitCode);
  // A code without a unit name leaves the unit out, and the line starts with the MAIN figure.
  if (!unit.empty()) screen.print(std::string(unit) + ' ');
  screen.print("  MAIN=");
  screen.printNumber(header.fuelMain);
  screen.print("  AUX=");
  screen.printNumber(header.fuelAux);
  screen.print("  KF=");
  screen.printNumber(header.fuelKFactor);
  screen.lineEnd();
  // The pause comes after the line is complete, so the fuel figures can be read before the
  // decoding goes on.
  if (mode_ == DecodeMode::Interactive) pauseSeconds(core_, 1.0);
}

void DecodeScreen::waitForKey() {
  // Returns before the prompt is printed, so a headless decoding neither waits nor shows a request
  // for a key.
  if (mode_ != DecodeMode::Interactive) return;
  core_.screen.printLine("Press any key to continue");
  // The qualifier is needed: inside the class the plain name finds this member, which takes no
  // argument, and hides the free function.
  torvix::waitForKey(core_);
}

bool decodeToCsvFilesOnScreen(CoreState& core, DecodeMode mode, DecoderState& decoder, OutputState& output,
                              CsvWriterState& csv, const DecodeInput& input, const DecodeOptions& options) {
  // A new presenter for each decoding, so shown_ starts out invalid and nothing remembered from an
  // earlier file can suppress a figure.
  DecodeScreen screen(core, mode);
  return decodeToCsvFiles(core.fileWork(), screen, decoder, output, csv, input, options);
}

void decodeDataFile(CoreState& core, DecoderState& decoder, OutputState& output, CsvWriterState& csv,
                    const DecodeInput& input, const DecodeOptions& options) {
  showTitleBanner(core);
  const bool complete = decodeToCsvFilesOnScreen(core, DecodeMode::Interactive, decoder, output, csv, input, options);
  showTitleBanner(core);
  // What went wrong stays in view at the menu.
  if (!complete && core.errors.fileFailures > 0) showMessage(core, core.errors.lastFileFailure);
}

}  // namespace torvix
