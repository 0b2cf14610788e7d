#pragma once
// The per-flight CSV file: seven heading lines, one row per record interval,
// and the flight's duration written back into the heading at the end.
#include <cstdint>
#include <string>

namespace torvix {

struct Program;

// Rows beyond this count end the flight at the next record boundary.
inline constexpr std::uint32_t kMaxCsvRows = 65000;

// Writes heading lines 1 to 7 to program.output.flightFile and sets
// durationPosition. Does nothing when no flight file is open.
void writeCsvHeader(Program& program);

// Writes `count` rows of the current channel values, each one record
// interval after the one before, counting rowsWritten. The row that takes
// rowsWritten above kMaxCsvRows is the last of the call: the flight cursor
// is then told that the data end at this record. Does nothing when no
// flight file is open.
void writeCsvRows(Program& program, std::uint8_t count);

// Stores the flight's duration as flightDurationText[flightIndex], writes
// it into heading line 6 and closes the flight file. Harmless when no
// flight file is open (nothing is written or stored).
void finishCsvFile(Program& program, int flightIndex);

// The fuel label of heading line 5 for a unit code.
std::string fuelLabel(bool fuelFlowPresent, std::uint8_t fuelUnitCode);

}  // namespace torvix
