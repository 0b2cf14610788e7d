#pragma once
// `torvix-log add`: one input decoded in memory, its flights stored in one
// transaction, each once, the cleaner of two copies kept.
#include <functional>
#include <string>
#include <vector>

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
  AddCounts counts;
};

// The copies of the flights one input holds, as the decoder gave them.
struct DecodedInput {
  bool readable = false;  // its header was read: its flights are worth keeping
  std::string failure;
  std::vector<FlightCopy> flights;
};
DecodedInput decodeInput(const std::string& name, std::string bytes, bool isPalmArchive);

// Stores the input's flights in one transaction.
AddCounts storeInput(LogbookStore& store, const std::vector<FlightCopy>& flights, const AddHook& hook = {});

AddResult addInput(LogbookStore& store, const std::string& name, std::string bytes, bool isPalmArchive,
                   const AddHook& hook = {});

// "R030702.DAT: 12 flights, 9 new, 3 already in the logbook, 1 replaced by a cleaner copy"
std::string addLine(const std::string& name, const AddCounts& counts);

// The header lines a stored flight needs: every line before the flights
// but the "D" lines, and what follows the flights (`flightBytes` long).
HeaderSet headerSetOf(const std::string& dataBytes, std::uint64_t flightBytes);

}  // namespace torvix::logbook
