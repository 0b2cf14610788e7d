#pragma once
// Builds whole data files: the checksummed header lines, the flights back to
// back, and the trailing line.
//
// Two steps, so that a test can break exactly one thing: layoutDataFile turns
// a DataFile into the list of pieces that go into the file (lines as
// TextLine, flights as bytes), a test may edit that list, and toBytes writes
// it out.
//
// Directory lengths count 16-bit words. A flight of odd length is written
// with one extra 0 byte and listed with the rounded-up word count; a decoder
// reads that byte as the start of a record cut short by the end of the
// flight, which ends the flight without a row or a message.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sim/flight_encoder.h"

namespace torvix::sim {

// One header line as written: "$", body, "*", two hex digits, line end.
struct TextLine {
  std::string body;              // key letter and fields, e.g. "D,12,3456"
  std::string before;            // stray bytes written before the "$"
  std::uint8_t checksumXor = 0;  // 0: the right checksum; else written off by this
  bool lowerCaseHex = false;     // letters of the two digits in lower case
  std::optional<std::string> checksumText;  // written instead of the two digits
  std::string lineEnd = "\r\n";  // "\n" for a line feed without carriage return
};

// XOR of the bytes of the body (the text between "$" and "*").
std::uint8_t lineChecksum(std::string_view body);
// The bytes of the line.
std::string lineText(const TextLine& line);
// Key letter and fields joined with commas. Throws for a field holding "," or
// "*", which the line form cannot carry.
TextLine makeLine(char key, const std::vector<std::string>& fields);
TextLine directoryLine(std::uint16_t flightNumber, std::uint32_t words);

// A flight given as a description (encoded with the file's table) or as
// finished bytes (written as they are, padded to an even length).
using FlightSource = std::variant<Flight, EncodedFlight>;
// The flight number its header carries (0 for bytes too short to hold one).
std::uint16_t flightNumberOf(const FlightSource& source);

struct DataFile {
  std::string unitId = "N4417T";
  // Vhi, Vlo, DIF, Chi, CLD, Thi, Ohi, Olo
  std::array<std::uint16_t, 8> alarmLimits{155, 120, 500, 450, 60, 1650, 230, 90};
  // "F" line
  std::uint8_t fuelFlowTenths = 0;  // 0: fuel values in tenths
  std::uint16_t fuelMain = 75;
  std::uint16_t fuelAux = 0;
  std::uint16_t fuelKFactor = 2960;
  std::uint16_t fuelSpare = 0;
  // "T" line: the download date and time
  std::uint8_t downloadMonth = 8;
  std::uint8_t downloadDay = 20;
  std::uint8_t downloadYear = 18;
  std::uint8_t downloadHour = 14;
  std::uint8_t downloadMinute = 5;
  std::uint16_t downloadSpare = 0;
  // "C" line
  std::string modelText = "830";
  std::array<std::string, 3> modelFields{"4", "1", "0"};  // F(1) to F(3), not read
  std::string versionText = "300";
  std::string endField = "0";  // the "L" line's field
  std::vector<FlightSource> flights;
  // Code of the trailing "$E,<code>" line (one digit); none: no trailing line.
  std::optional<int> trailingFuelUnitCode = 2;

  // Model 760 (by numeric value, so " 0760" too) uses the twin-engine table.
  bool isTwinEngine() const;
};

struct DataFileLayout {
  std::vector<TextLine> headerLines;                   // U A F T C, one D per flight, L
  std::vector<std::vector<std::uint8_t>> flightData;   // as written, even lengths
  std::optional<TextLine> trailingLine;
};

// Throws EncodeError when a flight's table does not match the model, or for
// what the flights' records cannot carry.
DataFileLayout layoutDataFile(const DataFile& file);
// The same with the file's flights moved into the layout (the file is left
// without flights), and the layout's flights freed as they are written:
// what a file of the longest flights needs.
DataFileLayout layoutDataFile(DataFile&& file);
std::vector<std::uint8_t> toBytes(const DataFileLayout& layout);
std::vector<std::uint8_t> toBytes(DataFileLayout&& layout);
std::vector<std::uint8_t> buildDataFile(const DataFile& file);

// Index of the n-th header line with the key letter (0 = the first); throws
// when there is none.
std::size_t lineIndex(const DataFileLayout& layout, char key, std::size_t n = 0);

// Numeric value of a text as the decoder reads numbers: leading blanks
// skipped, digits up to the first other character, 0 without digits.
long numericValue(std::string_view text);

}  // namespace torvix::sim
