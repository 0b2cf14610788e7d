#pragma once
// One copy of a flight as an input brings it: the flight's own bytes, the
// header lines of the file it came from, and what the decoder met in it.
// What makes two copies the same flight, and which of two copies is the
// cleaner, is decided here, for every store alike.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/flight_story.h"

namespace torvix::logbook {

// A flight's own 15-byte header starts its bytes.
inline constexpr std::size_t kFlightHeaderSize = 15;

// The lines of a data file a stored flight needs to be decoded again: every
// header line but the directory's "D" lines (the "L" line last), and the
// trailing line after the flights.
struct HeaderSet {
  std::string lines;
  std::string trailing;
};

// How sound a copy is, as the decoder met it.
struct CopyQuality {
  bool cutShort = false;
  std::uint32_t badRecords = 0;
};

// What the list shows of a flight, taken from its decoding.
struct FlightFacts {
  std::uint16_t flightNumber = 0;
  std::uint8_t year = 0, month = 0, day = 0;
  std::uint8_t hour = 0, minute = 0, second = 0;
  std::uint32_t rows = 0;
  std::int64_t seconds = 0;
};

// A figure of a flight by name (logbook/flight_figures says which).
struct NamedFigure {
  std::string name;
  double value = 0;
  bool operator==(const NamedFigure&) const = default;
};

// What the logbook keeps of a flight's story (the report's analysis): its
// paragraph, its findings and its magneto checks, times as the CSV's clock
// shows them.
struct StoredStory {
  std::string words;
  std::vector<report::StoryFinding> findings;
  std::vector<report::StoryMagnetoCheck> magnetoChecks;
};

struct FlightCopy {
  std::string aircraft;  // the "U" line's number; empty without one
  std::string bytes;     // the flight's bytes, its header first
  HeaderSet headerSet;
  std::string sourceFile;  // the data file's name, without a folder
  CopyQuality quality;
  FlightFacts facts;
  std::vector<NamedFigure> figures;  // worked out when the copy was decoded
  StoredStory story;                 // the same
};

// The same flight: the same aircraft and the same flight header.
std::string flightHeaderOf(const std::string& bytes);

// Whether `candidate` is cleaner than `kept`: a whole flight beats one cut
// short, then fewer records failing their checksum; on a tie the copy
// already kept stays.
bool isCleanerCopy(const CopyQuality& candidate, const CopyQuality& kept);

// A flight's date: years 80-99 are 19xx, 00-79 20xx. "2024-01-05".
std::string isoDate(std::uint8_t year, std::uint8_t month, std::uint8_t day);

// The date as one sortable number: 20240105.
std::int64_t dateKey(std::uint8_t year, std::uint8_t month, std::uint8_t day);

}  // namespace torvix::logbook
