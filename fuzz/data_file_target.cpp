// A whole decoding of a data file given as bytes.
#include <algorithm>
#include <span>

#include "decoder/decode_data_file.h"
#include "decoder/decoding.h"
#include "fuzz_targets.h"
#include "harness.h"
#include "output/flight_summary.h"

namespace torvix::fuzz {

namespace {
constexpr const char* kDataFileName = "R180815.DAT";
constexpr const char* kSummaryName = "R180815.TXT";
}  // namespace

void fuzzDataFile(std::string_view input, const FuzzChecks&) {
  static const Folder earlier = earlierDecoding(kDataFileName, /*keepDataFile=*/false);
  const std::string original(input);
  const std::size_t descriptors = openDescriptorCount();
  bool decoded = false;
  std::size_t flights = 0;
  Folder after;
  {
    MemoryDecoder m;
    m.put(earlier);
    try {
      // As decodeToCsvFiles does it, from bytes instead of a file.
      CsvFlightWriter writer(m.core, m.csv);
      Decoding decoding{m.core, m.decoder, m.output, writer};
      decoded = decodeDataBytes(decoding, original, kDataFileName, DecodeMode::Headless);
      flights = std::min<std::size_t>(m.decoder.directory.entries.size(), kMaxFlights);
      if (decoded)
        writeFlightSummary(m.core, kDataFileName, std::span(m.decoder.flightTable).first(flights),
                           m.csv.flightDurationText);
      require(m.core.files.openFileCount() == 0, "no file is left open");
    } catch (const FatalEnd&) {
      // Nothing in an in-memory folder fails, so nothing may end the program.
      require(false, "no fatal end without a failing file operation");
    }
    after = m.files();
  }
  require(input == original, "the input is unchanged");
  require(openDescriptorCount() == descriptors, "no descriptor is left open");
  checkDecodingOutputs(earlier, after, kSummaryName, decoded, flights);
}

}  // namespace torvix::fuzz
