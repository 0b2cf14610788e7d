#pragma once
// One input decoded in memory, for the programs that keep what the decoder
// finds rather than show it (the report, the logbook): the file's bytes (a
// Palm archive converted in a folder held in memory first) into a consumer,
// and what the decoding met kept as values. Nothing is written anywhere.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "decoder/data_file_records.h"
#include "output/flight_consumer.h"

namespace torvix {

// A header line as the decoder read it: its key letter and where it lies
// in the data file (its bytes from `offset`, `length` of them).
struct HeaderLineRead {
  std::string keyLetter;
  std::size_t offset = 0;
  std::size_t length = 0;
};

// What the header gave, once it is read up to its "L" line.
struct HeaderFacts {
  const DownloadHeader& header;
  const FlightDirectory& directory;
  const std::vector<HeaderLineRead>& lines;
  std::size_t flightsOffset = 0;  // where the first flight's bytes begin
  const std::string& dataBytes;   // the data file decoded
};

struct InMemoryDecoding {
  bool decoded = false;
  bool headerRead = false;  // the header was read up to its "L" line
  bool flightsPassedOver = false;  // the caller asked for none of the flights
  std::string failure;      // why the file failed (with `decoded`, its flights still came)
  std::string dataBytes;    // the data file decoded (an archive's converted file)
  DownloadHeader header;    // its values, also for a file without flights
  FlightDirectory directory;
  std::vector<HeaderLineRead> headerLines;  // in file order, refused ones too
  std::size_t flightsOffset = 0;
};

// Asked once the header is read: whether its flights are to be decoded.
using FlightsWanted = std::function<bool(const HeaderFacts&)>;

// Decodes `bytes` (named `name` in messages; `isPalmArchive` asks for the
// conversion first) into `consumer`, a fresh decoder state for it alone.
InMemoryDecoding decodeInMemory(const std::string& name, std::string bytes, bool isPalmArchive,
                                FlightConsumer& consumer, const FlightsWanted& flightsWanted = {});

}  // namespace torvix
