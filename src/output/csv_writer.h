#pragma once
// The per-flight CSV file: seven heading lines, one row per record interval,
// and the flight's duration written back into the heading at the end. The
// writer is a consumer of the decoder's flights.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <memory>
#include <vector>

#include "core/file_naming.h"
#include "core/file_work.h"
#include "core/flight_limits.h"
#include "output/csv_row.h"
#include "output/flight_consumer.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace torvix {

struct FileWork;
struct SharedState;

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
void writeCsvHeader(const FileWork& work, CsvWriterState& csv, const FlightHeading& heading, const OutputState& channels,
                    std::string_view suffix);

// Writes one row of the current channel values at the row's time. The row
// numbered above kMaxFlightRows asks for the flight to end. Does nothing (and
// goes on) when no flight file is open.
RowOutcome writeCsvRow(const FileWork& work, CsvWriterState& csv, const DecodedRow& row);

// Stores the flight's duration as flightDurationText[flightIndex], writes
// it into heading line 6 and closes the flight file. Harmless when no
// flight file is open (nothing is written or stored).
void finishCsvFile(const FileWork& work, CsvWriterState& csv, const FlightEnd& end);

// The fuel label of heading line 5 for a unit code.
std::string fuelLabel(bool fuelFlowPresent, std::uint8_t fuelUnitCode);

// Each flight into its own CSV file, named from the flight number. Flights
// can go ahead: a file is then opened (its name taken, its heading in its
// buffer) on the decoder's thread in file order, a worker writes its rows
// exactly as writeCsvRow would, and in the flight's turn the writer takes
// the file over, reports what opening it gave, and finishes it.
class CsvFlightWriter : public FlightConsumer {
 public:
  CsvFlightWriter(const FileWork& work, CsvWriterState& csv) : work_(work), csv_(csv) {}

  std::optional<std::string> beginFlight(const FlightHeading& heading, const OutputState& channels) override;
  RowOutcome row(const DecodedRow& row) override { return writeCsvRow(work_, csv_, row); }
  void endFlight(const FlightEnd& end) override { finishCsvFile(work_, csv_, end); }

  bool takesFlightsAhead() const override { return true; }
  std::unique_ptr<FlightOutputAhead> openFlightAhead(const FlightHeading& heading,
                                                     const OutputState& channels) override;
  std::optional<std::string> beginFlightAhead(FlightOutputAhead& ahead, const FlightHeading& heading,
                                              const OutputState& channels) override;

 private:
  FileWork work_;
  CsvWriterState& csv_;
};

}  // namespace torvix
