#pragma once
// What the decoder hands on, flight by flight: a flight's start with its
// heading values and columns, each decoded row (its time and the values of
// the present columns, not-available ones marked), and the flight's end.
// The CSV writer is one consumer; anything else that wants the flights as
// numbers implements the same interface.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "output/channel_columns.h"
#include "output/flight_table_row.h"

namespace torvix {

struct CsvWriterState;

// The values a flight's output names at its top. The texts point into the
// decoder's state and stay valid until the flight ends.
struct FlightHeading {
  int flightIndex = 0;              // directory entry, 0 to 128
  std::string_view dataFileName;    // the data file being decoded
  std::string_view titleText;       // the instrument model line, quoted
  std::string_view unitId;          // the aircraft number
  FlightTableRow flight;            // number, start and interval between two rows
  std::string_view engineTempUnit;    // "F" or "C"
  std::string_view oatTempUnit;
  std::uint8_t fuelUnitCode = 0;      // from the trailing line
  std::uint8_t fuelFlowTenths = 0;    // 0: fuel flow is kept in tenths
};

struct DecodedRow {
  std::uint32_t number = 0;  // 1 for the flight's first row
  std::uint8_t hour = 0, minute = 0, second = 0;
  const OutputState& channels;
};

enum class RowOutcome { Continue, EndFlight };

struct FlightEnd {
  int flightIndex = 0;
  std::uint32_t rows = 0;  // rows handed on for the flight
  std::uint16_t intervalSeconds = 0;
};

class FlightConsumer {
 public:
  virtual ~FlightConsumer() = default;
  // A flight with a good header begins. Returns the name its output goes
  // under (shown on the flight's screen line), or nothing when the flight
  // gets no output (the consumer has said why on the screen); then no rows
  // and no end follow.
  virtual std::optional<std::string> beginFlight(const FlightHeading& heading, const OutputState& channels) = 0;
  // One row. EndFlight asks the decoder to end the flight at the end of the
  // current record.
  virtual RowOutcome row(const DecodedRow& row) = 0;
  virtual void endFlight(const FlightEnd& end) = 0;
  // The CSV writer's state, for a consumer whose rows are the CSV writer's:
  // the decoder may then open flights' files ahead of their turn and have
  // other threads write their rows as the writer would (takeCsvFileAhead
  // hands each file to it in its turn). Nothing for any other consumer.
  virtual CsvWriterState* csvRows() { return nullptr; }
};

}  // namespace torvix
