#pragma once
// Encodes described flights into the bytes an instrument records: the 15-byte
// flight header and the compressed data records that follow it.
//
// A flight is a list of rows; each row names channels by their label in the
// active channel table ("E1", "RPM", "LE1", ...) and gives the raw value the
// decoder holds (BAT and MAP in tenths) or "not available". The encoder turns
// each row into changes against the previous values, starting from the
// table's initialValue, and refuses with an EncodeError whatever the record
// form cannot carry, so a good record never decodes to other values than
// described.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/data_file_records.h"  // FlightHeader
#include "output/channel_table.h"
#include "output/data_record.h"

namespace torvix::sim {

class EncodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A channel reading: the raw value, or std::nullopt for "not available".
using Reading = std::optional<std::int32_t>;
inline constexpr std::nullopt_t kNotAvailable = std::nullopt;

// One output row. A channel the row leaves out shows what it showed in the
// row before (its table's initialValue before the first row), so an empty
// row repeats the previous one.
using Row = std::map<std::string, Reading, std::less<>>;
// One channel of a row given as entries: its label and reading.
using RowEntry = std::pair<std::string_view, Reading>;

// Which channel table the labels of a flight refer to.
enum class Engines { Single, Twin };

inline constexpr std::uint32_t kEngineFahrenheitBit = 1u << 28;  // in channelFlags
inline constexpr std::uint8_t kOatFahrenheitBit = 1u << 5;       // in unitFlags

struct Flight {
  Engines engines = Engines::Single;
  // Written as described: flightNumber, channelFlags (bit 28 = engine
  // temperatures in F), spare, unitFlags (bit 5 = outside air in F),
  // interval, month, day, year (0-127), hour, minute, second (even, 0-62).
  // `checksum` is the XOR the 15 written bytes give: 0 for a good header, any
  // other value for a deliberately bad one. `checksumByte` is ignored.
  FlightHeader header{};
  std::vector<Row> rows;
  // Runs of identical rows become repeat counts on the next record; off, every
  // row gets a record of its own.
  bool compressRepeats = true;
  // Indices of encoded records written with a wrong checksum (XOR 0x01).
  std::vector<std::size_t> badRecordChecksums;
};

// A flight header with the usual defaults: engine and outside air in F,
// interval 6 s, 08/15/18 11:16:58.
FlightHeader makeHeader(std::uint16_t flightNumber, std::uint32_t channelFlags);

// The channelFlags bits that bring the named channels (and bit 28 for degrees
// F when asked). Throws for labels that no channel bit brings.
std::uint32_t channelFlagsFor(std::initializer_list<std::string_view> labels, Engines engines,
                              bool engineFahrenheit = true);

// Where one record sits in the encoded flight and which output rows it writes.
struct RecordSpan {
  std::size_t offset = 0;    // from the start of the flight (header included)
  std::size_t size = 0;      // bytes, checksum included
  std::size_t firstRow = 0;  // index of the first row it writes (its repeats first)
  std::size_t rowCount = 0;  // repeatCount + 1
};

struct EncodedFlight {
  std::vector<std::uint8_t> bytes;  // header and records, no padding
  std::vector<RecordSpan> records;
  std::size_t rowCount = 0;  // rows the records write when all are good
};

EncodedFlight encodeFlight(const Flight& flight);

// The same row by row, for a flight made as it is encoded: only its bytes
// are kept, never its rows.
class FlightEncoder {
 public:
  FlightEncoder(Engines engines, const FlightHeader& header, bool compressRepeats = true);
  ~FlightEncoder();
  FlightEncoder(const FlightEncoder&) = delete;
  FlightEncoder& operator=(const FlightEncoder&) = delete;

  // Throws EncodeError for what the records cannot carry.
  void addRow(const Row& row);
  // The same for a row as entries in the order of their labels, which a
  // long flight's rows take without the allocations of a Row.
  void addRow(std::span<const RowEntry> row);
  // The encoded flight, the records listed written with a wrong checksum;
  // the encoder is spent.
  EncodedFlight finish(const std::vector<std::size_t>& badRecordChecksums = {});

 private:
  template <typename Entries>
  void addRowOf(const Entries& row);

  struct State;
  std::unique_ptr<State> state_;
};

// The 15 header bytes, checksum byte set so they XOR to header.checksum.
std::array<std::uint8_t, 15> flightHeaderBytes(const FlightHeader& header);

// A hand-made record: decodeFlags gets a bit for every mask byte that is not
// 0 (value or sign), decodeFlagsCopy repeats it, checksum 0 (good).
DataRecord rawRecord(std::uint8_t repeatCount, const std::array<std::uint8_t, 8>& valueMasks,
                     const std::array<std::uint8_t, 6>& signMasks,
                     std::span<const std::uint8_t> valueBytes);
// The bytes of a record as the decoder frames them: the masks its decodeFlags
// carry, as many value bytes as those masks have set bits (valueByteCount must
// say so), and a checksum byte that makes the record XOR to record.checksum.
std::vector<std::uint8_t> recordBytes(const DataRecord& record);
void appendRecord(EncodedFlight& flight, const DataRecord& record);

// Appends records that change no value until the flight is exactly `length`
// bytes long. Each filler record writes one more row. Throws when the gap
// cannot be filled (less than 4 bytes, or 5 or 9).
void fillToLength(EncodedFlight& flight, std::size_t length, Engines engines);
// Drops everything from the middle of record `record` on: the flight then
// ends inside that record.
void cutInsideRecord(EncodedFlight& flight, std::size_t record);

// What a decoder holds for a channel after a row.
struct ChannelState {
  std::int32_t value = 0;
  bool notAvailable = false;
  bool operator==(const ChannelState&) const = default;
};
// Every row of the flight with the state of every present channel (by label),
// as a decoder must show them when every record is good.
std::vector<std::map<std::string, ChannelState, std::less<>>> resolveRows(const Flight& flight);

std::span<const ChannelRow> tableRows(Engines engines);  // rows before the terminator

}  // namespace torvix::sim
