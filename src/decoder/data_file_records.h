#pragma once
// The records of a data file and the decoder's state: header lines, the
// configuration header and flight directory, the flight buffer and cursor,
// flight headers, the record clock, and the per-flight table the summary
// reads.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/flight_limits.h"
#include "output/data_record.h"
#include "output/flight_summary.h"

namespace torvix {

// One text line of the data file and what checking and splitting found.
struct HeaderLine {
  std::string text;      // the bytes as read, up to and including the LF
  std::string lineBody;  // after the first '$', checksum digits and line end included
  std::string keyLetter; // first character of lineBody; empty without '$'
  bool lineCheckFailed = false;
  std::array<std::string, 8> fields;  // F(0) to F(7)
  bool truncated = false;  // the line ran past kMaxHeaderLineBytes; the rest was skipped
  std::uint64_t bytesRead = 0;  // of the file for the line, kept and skipped, its LF included
  // The checksum verdict over every byte of the line as it was read,
  // kept bytes and skipped ones alike (what a truncated line is judged by).
  bool streamedCheckFailed = true;
};

// Values of the header lines. They last as long as their DecoderState: the
// menu keeps one, so a data file that lacks a line leaves that line's values
// as the previous decoding set them; torvix-decode starts each input afresh.
struct DownloadHeader {
  std::string unitId;
  std::array<std::uint16_t, 8> alarmLimits{};
  bool alarmLimitsRead = false;  // the file has an "A" line
  std::uint8_t fuelFlowTenths = 0;
  std::uint16_t fuelMain = 0;
  std::uint16_t fuelAux = 0;
  std::uint16_t fuelKFactor = 0;
  std::uint16_t fuelSpare = 0;
  std::uint8_t downloadMonth = 0;
  std::uint8_t downloadDay = 0;
  std::uint8_t downloadYear = 0;
  std::uint8_t downloadHour = 0;
  std::uint8_t downloadMinute = 0;
  std::uint16_t downloadSpare = 0;
  std::string modelText;
  std::string versionText;
  std::uint16_t versionNumber = 0;
  std::uint8_t fuelUnitCode = 0;
  // Derived.
  bool isTwinEngine = false;
  bool intervalInFlightHeader = false;
  std::string titleText;
};

struct FlightDirectoryEntry {
  std::uint32_t lengthBytes = 0;  // 2 x the word count of the "D" line
};

struct FlightDirectory {
  std::vector<FlightDirectoryEntry> entries;  // at most kMaxFlights
  std::uint32_t entriesLeftOut = 0;  // "D" lines beyond kMaxFlights, not decoded
};

inline constexpr std::uint32_t kPieceSize = 32700;
inline constexpr int kPieceCount = 4;
inline constexpr std::uint32_t kMaxFlightBytes = kPieceSize * kPieceCount;  // 130 800

// One flight's bytes in four pieces of at most 32 700 bytes. The pieces sit
// back to back in one allocation that is reused from flight to flight.
struct FlightBuffer {
  std::vector<unsigned char> bytes;                // capacity kMaxFlightBytes
  std::array<std::uint32_t, kPieceCount> pieceLength{};  // bytes read into each piece
  std::uint32_t flightLength = 0;  // the directory length of the flight
  bool oversized = false;  // longer than kMaxFlightBytes: the rest was skipped in the file
  bool cutByEndOfFile = false;  // the file ended before the flight's directory length
};

enum class EndOfData : std::uint8_t {
  None = 0,
  AtRecordBoundary = 1,  // the data ended right after a record's last byte
  InsideRecord = 2,      // the data ended inside the flight header or a record
};

struct FlightCursor {
  std::uint8_t piece = 0;       // 0 to 4
  std::uint16_t position = 0;   // within the piece
  std::uint8_t checksum = 0;    // running XOR
  std::uint32_t consumed = 0;   // bytes stepped over since the start of the flight
  EndOfData endOfData = EndOfData::None;
  bool overrun = false;
  // What the record loop met on the way; the cursor carries it back from a
  // flight decoded ahead.
  std::uint32_t badRecords = 0;  // records that failed their checksum
  std::vector<ClockTime> badRecordTimes;  // the record clock at each of them
  std::uint32_t partialRecordBytes = 0;  // of the record the data ended inside
  bool endedByConsumer = false;  // a consumer ended the flight (the row cap)
  std::uint32_t rowsCut = 0;     // rows of the last record not handed on after that
};

struct FlightHeader {
  std::uint16_t flightNumber = 0;
  std::uint32_t channelFlags = 0;
  std::uint8_t spare = 0;
  std::uint8_t unitFlags = 0;
  std::uint16_t interval = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint8_t year = 0;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;  // twice the 5-bit field, no range check
  std::uint8_t checksumByte = 0;
  std::uint8_t checksum = 0;  // XOR of all 15 bytes: 0 when good
};

// The time of the next row: it starts at the flight header's time and
// moves on by the record interval with every row.
struct RecordClock {
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint16_t intervalSeconds = 6;
};

// Moves the clock on by its interval; wide arithmetic, so any 16-bit
// interval carries into minutes and hours without a field overflowing.
// Inline: it runs once per row, and most rows stay within the minute. A
// flight header's time can name minute 63 or hour 31; the first step
// brings those into range, so only a clock already in range skips it.
inline void advanceClock(RecordClock& clock) {
  const unsigned second = clock.second + unsigned{clock.intervalSeconds};
  if (second < 60 && clock.minute < 60 && clock.hour < 24) {
    clock.second = static_cast<std::uint8_t>(second);
    return;
  }
  const unsigned minute = clock.minute + second / 60;
  const unsigned hour = clock.hour + minute / 60;
  clock.second = static_cast<std::uint8_t>(second % 60);
  clock.minute = static_cast<std::uint8_t>(minute % 60);
  clock.hour = static_cast<std::uint8_t>(hour % 24);
}

// The figures of the progress line: the flight time so far in hundredths of
// an hour as shown (halves up; below zero only for a flight without rows),
// and the share of the flight read, 100 x consumed / length rounded half up.
constexpr std::int64_t progressHundredths(std::int64_t seconds) {
  const std::int64_t magnitude = ((seconds < 0 ? -seconds : seconds) + 18) / 36;
  return seconds < 0 ? -1 - magnitude : magnitude;
}
constexpr std::uint64_t progressShare(std::uint64_t consumed, std::uint64_t length) {
  return (200 * consumed + length) / (2 * length);
}

struct DecoderState {
  // The data file being decoded (an archive's converted file): set by the
  // decoding from its input, for its messages and its summary.
  std::string dataFile;
  HeaderLine line;
  DownloadHeader header;
  FlightDirectory directory;
  FlightBuffer buffer;
  FlightCursor cursor;
  FlightHeader flight;
  DataRecord record;
  std::array<FlightTableRow, kMaxFlights> flightTable{};
  std::uint32_t rowsWritten = 0;  // rows handed on for the current flight
  RecordClock clock;
  std::string engineTempUnit = "F";  // of the current flight
  std::string oatTempUnit = "F";
};

}  // namespace torvix
