#pragma once
// `torvix-log add`: one input decoded in memory, its flights stored in one
// transaction, each once, the cleaner of two copies kept.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "decoder/in_memory_decoding.h"
#include "logbook/flight_copy.h"
#include "logbook/logbook_store.h"

namespace torvix::logbook {

// Where an add stands; a hook sees each point (the tests end the program
// at them).
enum class AddPoint { InputBegun, FlightStored, BeforeCommit, AfterCommit };
using AddHook = std::function<void(AddPoint)>;

struct AddCounts {
  int flights = 0;
  int fresh = 0;     // not in the logbook before
  int already = 0;   // the same copy, or one at least as clean, was
  int replaced = 0;  // a less clean copy was
};

struct AddResult {
  bool stored = false;  // the input's flights were stored (it was a data file)
  std::string failure;  // why the input failed; its sound flights are still stored
  // Why the logbook took none of the input's flights (or, when the server
  // went during the commit, may not have), in its own words (UTF-8).
  std::string logbookFailure;
  AddCounts counts;
};

// The copies of the flights one input holds, as the decoder gave them.
struct DecodedInput {
  bool readable = false;  // its header was read: its flights are worth keeping
  bool flightsPassedOver = false;  // `flightsWanted` asked for none
  std::string failure;
  std::vector<FlightCopy> flights;
};
DecodedInput decodeInput(const std::string& name, std::string bytes, bool isPalmArchive,
                         const FlightsWanted& flightsWanted = {});

// Stores the input's flights in one transaction, run again (a few times)
// when another writer's transaction got in its way.
AddCounts storeInput(LogbookStore& store, const std::vector<FlightCopy>& flights, const AddHook& hook = {});

// The words of a failure of the logbook during an input: what happened,
// and that none of the input's flights were stored (or that it is not known).
std::string logbookFailureText(const StoreError& error);

AddResult addInput(LogbookStore& store, const std::string& name, std::string bytes, bool isPalmArchive,
                   const AddHook& hook = {});

// "R030702.DAT: 12 flights, 9 new, 3 already in the logbook, 1 replaced by a cleaner copy"
std::string addLine(const std::string& name, const AddCounts& counts);

// Where the flights of a whole data file lie, from its header as the
// decoder read it (the aircraft, the "D" lines' lengths); nothing for a
// file the decoder might read otherwise (cut short, no trailing line, more
// flights than are read, a flight longer than the decoder holds).
struct DataFileLayout {
  std::string aircraft;
  std::vector<std::pair<std::size_t, std::size_t>> flights;  // offset, length
};
std::optional<DataFileLayout> layoutOf(const HeaderFacts& facts);
// The same for a data file of which only the header is decoded.
std::optional<DataFileLayout> layOutDataFile(const std::string& dataBytes);

// The counts of adding a data file whose every flight is stored already,
// byte for byte; nothing when one is not (the file is then decoded).
std::optional<AddCounts> countsIfAllStored(LogbookStore& store, const std::string& dataBytes,
                                          const DataFileLayout& layout);

// The header lines a stored flight needs, as the decoder read them: every
// line before the flights but the "D" lines, and what follows the flights.
HeaderSet headerSetOf(const InMemoryDecoding& decoding);

}  // namespace torvix::logbook
