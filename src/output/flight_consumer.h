#pragma once
// What the decoder hands on, flight by flight: a flight's start with its
// heading values and columns, each decoded row (its time and the values of
// the present columns, not-available ones marked), and the flight's end.
// The CSV writer is one consumer; anything else that wants the flights as
// numbers implements the same interface.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/channel_columns.h"
#include "output/flight_table_row.h"

namespace torvix {

// The values a flight's output names at its top: the flight's own and the
// data file's header values. The texts point into the decoder's state and
// stay valid until the flight ends.
struct FlightHeading {
  int flightIndex = 0;              // directory entry, 0 to 128
  std::string_view dataFileName;    // the data file being decoded
  std::string_view titleText;       // the instrument model line, quoted
  std::string_view unitId;          // the aircraft number
  std::string_view modelText;       // of the "C" line
  std::string_view versionText;
  bool isTwinEngine = false;
  FlightTableRow flight;            // number, start and interval between two rows
  std::string_view engineTempUnit;    // "F" or "C"
  std::string_view oatTempUnit;
  std::uint8_t fuelUnitCode = 0;      // from the trailing line
  std::uint8_t fuelFlowTenths = 0;    // 0: fuel flow is kept in tenths
  // The instrument's alarm limits, as the "A" line gives them.
  std::array<std::uint16_t, 8> alarmLimits{};
  bool alarmLimitsRead = false;  // the file has an "A" line
};

struct DecodedRow {
  std::uint32_t number = 0;  // 1 for the flight's first row
  std::uint8_t hour = 0, minute = 0, second = 0;
  const OutputState& channels;
};

enum class RowOutcome { Continue, EndFlight };

// Rows beyond this count end the flight at the next record boundary, in
// every consumer: the row numbered above it asks for the end.
inline constexpr std::uint32_t kMaxFlightRows = 65000;
constexpr RowOutcome outcomeOfRow(std::uint32_t number) {
  return number > kMaxFlightRows ? RowOutcome::EndFlight : RowOutcome::Continue;
}

// What went wrong with a flight's data, as the decoder met it.
struct FlightDataTroubles {
  std::uint32_t badRecords = 0;   // records that failed their checksum (they gave no rows)
  std::vector<ClockTime> badRecordTimes;  // each one's: the time of the row after it
  bool cutShort = false;          // the data ended inside the flight: the file, or inside a record
  bool overran = false;           // the data ran past the flight's length; the rest was not decoded
  std::uint32_t rowsOverCap = 0;  // rows the flight holds past the row cap, left out
  bool operator==(const FlightDataTroubles&) const = default;
};

// A flight's bytes as the decoder read them, its header and records: in
// this many pieces, one after another (most flights fill only the first).
inline constexpr int kFlightBytePieces = 4;

struct FlightEnd {
  int flightIndex = 0;
  std::uint32_t rows = 0;  // rows handed on for the flight
  std::uint16_t intervalSeconds = 0;
  FlightDataTroubles troubles;
  FlightHeading heading;  // as the flight began
  // Valid until the call returns.
  std::array<std::string_view, kFlightBytePieces> bytes{};
};

// Where a flight's rows go.
class RowReceiver {
 public:
  virtual ~RowReceiver() = default;
  // One row. EndFlight asks the decoder to end the flight at the end of the
  // current record.
  virtual RowOutcome row(const DecodedRow& row) = 0;
};

// Thrown by an output opened ahead when it cannot take what it was given;
// nothing has been reported. The decoder then gives up decoding ahead.
struct OutputAheadFailed {};

// A flight's output opened ahead of its turn, so that a worker thread can
// write the flight's rows while the decoder deals with earlier flights. It
// belongs to its flight alone: nothing in it is shared with another thread.
class FlightOutputAhead : public RowReceiver {
 public:
  // On the worker, after the flight's last row: everything written reaches
  // the output, so that a failure shows here, ahead of the flight's turn.
  // A failure throws OutputAheadFailed, as a failed row does.
  virtual void finishRows() = 0;
  // On the decoder's own thread: the output goes as if it had never been
  // opened (its flight's turn does not come, or its rows went wrong).
  virtual void discard() = 0;
};

class FlightConsumer : public RowReceiver {
 public:
  // A flight with a good header begins. Returns the name its output goes
  // under (shown on the flight's screen line), or nothing when the flight
  // gets no output (the consumer has said why on the screen); then no rows
  // and no end follow.
  virtual std::optional<std::string> beginFlight(const FlightHeading& heading, const OutputState& channels) = 0;
  virtual void endFlight(const FlightEnd& end) = 0;

  // A consumer that can take flights on other threads says so here and
  // implements the two calls below; any other consumer gets every flight in
  // its turn, on the decoder's thread.
  virtual bool takesFlightsAhead() const { return false; }
  // Opens a flight's output ahead of its turn, on the decoder's thread and in
  // file order, reporting nothing. Nothing when it cannot be opened: the
  // flight then comes in its turn, and its failure shows there.
  virtual std::unique_ptr<FlightOutputAhead> openFlightAhead(const FlightHeading& heading,
                                                             const OutputState& channels);
  // In the flight's turn: beginFlight with the output opened ahead (and the
  // rows written to it ahead) in place of a new one; the flight's end comes
  // through endFlight() as usual.
  virtual std::optional<std::string> beginFlightAhead(FlightOutputAhead& ahead, const FlightHeading& heading,
                                                      const OutputState& channels);
};

}  // namespace torvix
