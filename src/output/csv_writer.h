#pragma once
// The per-flight CSV file: seven heading lines, one row per record interval,
// and the flight's duration written back into the heading at the end. The
// writer is a consumer of the decoder's flights.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_naming.h"
#include "core/flight_limits.h"
#include "output/csv_row.h"
#include "output/flight_consumer.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace torvix {

struct CoreState;
struct SharedState;

// Rows beyond this count end the flight at the next record boundary.
inline constexpr std::uint32_t kMaxCsvRows = 65000;

struct CsvWriterState {
  platform::File flightFile;  // the CSV file of the flight being written
  std::uint32_t durationPosition = 0;
  std::array<std::string, kMaxFlights> flightDurationText{};
  CsvRow csvRow;  // the row writer's reused row
  std::uint8_t fuelFlowTenths = 0;  // of the flight being written
  // The date of heading line 1 when it must not be today's (SOURCE_DATE_EPOCH).
  std::optional<platform::LocalDateTime> fixedDate;
};

// Forgets the durations of the last decoding.
void clearFlightDurations(CsvWriterState& csv);

// Writes heading lines 1 to 7 to flightFile and sets durationPosition.
// `suffix` is the one the flight file's name took. Does nothing when no
// flight file is open.
void writeCsvHeader(CoreState& core, CsvWriterState& csv, const FlightHeading& heading, const OutputState& channels,
                    std::string_view suffix);

// A flight's CSV file opened ahead of its turn, on the flight loop's thread
// and in file order, so that another thread can write its rows: its name
// taken, its heading in the file's buffer, its row laid out. Nothing is
// reported then; takeCsvFileAhead, in the flight's turn, reports and
// records what beginFlight would have.
struct CsvFileAhead {
  FreeFileAttempt name;
  CsvWriterState csv;  // the file, its duration's position, the row
  std::vector<ErrorCode> headingFailures;  // each write of the heading that failed, in order
};

// `writer`: the writer the flight's file goes to in its turn.
void openCsvFileAhead(CoreState& core, const CsvWriterState& writer, CsvFileAhead& ahead,
                      const FlightHeading& heading, const OutputState& channels);
// Whether rows may be written to the file ahead: it is open, and no write
// of its heading failed in a way that ends the program.
bool csvFileAheadTakesRows(const CsvFileAhead& ahead);
// In the flight's turn: what beginFlight does, with the file opened ahead
// (and what has been written to it since) taking the place of a new one.
std::optional<std::string> takeCsvFileAhead(CoreState& core, CsvWriterState& csv, CsvFileAhead& ahead,
                                            const FlightHeading& heading, const OutputState& channels);
// Closes and removes a file opened ahead whose turn does not come.
void discardCsvFileAhead(CoreState& core, CsvFileAhead& ahead);

// Writes one row of the current channel values at the row's time. The row
// numbered above kMaxCsvRows asks for the flight to end. Does nothing (and
// goes on) when no flight file is open.
RowOutcome writeCsvRow(CoreState& core, CsvWriterState& csv, const DecodedRow& row);

// The text of a row of the current channel values, made in `row` (laid out
// anew when the columns changed): the text writeCsvRow writes, with the
// time `row` last held at row.timeOffset. Rows can be made this way ahead
// of their writing, on another thread.
std::string_view csvRowText(const SharedState& s, CsvRow& row, const OutputState& channels,
                            std::uint8_t fuelFlowTenths);

// Stores the flight's duration as flightDurationText[flightIndex], writes
// it into heading line 6 and closes the flight file. Harmless when no
// flight file is open (nothing is written or stored).
void finishCsvFile(CoreState& core, CsvWriterState& csv, const FlightEnd& end);

// The fuel label of heading line 5 for a unit code.
std::string fuelLabel(bool fuelFlowPresent, std::uint8_t fuelUnitCode);

// Each flight into its own CSV file, named from the flight number.
class CsvFlightWriter : public FlightConsumer {
 public:
  CsvFlightWriter(CoreState& core, CsvWriterState& csv) : core_(core), csv_(csv) {}

  std::optional<std::string> beginFlight(const FlightHeading& heading, const OutputState& channels) override;
  RowOutcome row(const DecodedRow& row) override { return writeCsvRow(core_, csv_, row); }
  CsvWriterState* csvRows() override { return &csv_; }
  void endFlight(const FlightEnd& end) override { finishCsvFile(core_, csv_, end); }

 private:
  CoreState& core_;
  CsvWriterState& csv_;
};

}  // namespace torvix
