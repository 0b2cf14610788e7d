#pragma once
// Free names for new data files and flight files: stem + suffix + extension,
// the suffix running through a series of 53 values.
#include <array>
#include <string>

#include "decoder/data_file_records.h"

namespace torvix {

struct NamingState {
  std::string fileNameSuffix;  // suffix of the candidate last built
  std::array<std::string, kMaxFlights> flightFileName{};
};

}  // namespace torvix
