// A Palm archive converted into a data file, then decoded.
#include <algorithm>
#include <optional>

#include "decoder/decode_data_file.h"
#include "decoder/decoding.h"
#include "fuzz_targets.h"
#include "harness.h"

namespace torvix::fuzz {

namespace {

constexpr const char* kArchiveName = "FLIGHTS.PDB";
constexpr const char* kDataFileName = "FLIGHTS.DAT";
constexpr const char* kSummaryName = "FLIGHTS.TXT";

// What the conversion must give, straight from the archive's layout: from
// the first "$U,", slices of 4096 bytes, each followed by 8 bytes that are
// left out. None without a "$U,".
std::optional<std::string> convertedBytes(std::string_view archive) {
  const std::size_t start = archive.find("$U,");
  if (start == std::string_view::npos) return std::nullopt;
  std::string data;
  for (std::string_view rest = archive.substr(start);;) {
    const std::string_view slice = rest.substr(0, 4096);
    data += slice;
    if (slice.size() < 4096 || rest.size() < 4096 + 8) break;
    rest.remove_prefix(4096 + 8);
  }
  return data;
}

}  // namespace

void fuzzPalmArchive(std::string_view input) {
  static const Folder earlier = [] {
    Folder folder = earlierDecoding(kDataFileName, /*keepDataFile=*/true);
    folder[kArchiveName] = {};  // the archive's place; filled per input
    return folder;
  }();
  const std::string original(input);
  Folder before = earlier;
  before[kArchiveName] = original;
  const std::size_t descriptors = openDescriptorCount();
  SummaryRule summaryRule = SummaryRule::Unchanged;
  std::size_t flights = 0;
  Folder after;
  {
    MemoryDecoder m;
    m.put(before);
    try {
      // As decodeToCsvFiles does it, so that "nothing decoded" and "decoded
      // with a failure" (flights left out, a flight file not made) differ.
      Decoding decoding = m.decoding();
      const bool decoded = decodeFile(decoding, DecodeInput{kArchiveName, true});
      flights = std::min<std::size_t>(m.decoder.directory.entries.size(), kMaxFlights);
      if (decoded) writeSummaryOfDecoding(m.work, m.decoder, m.csv);
      summaryRule = summaryRuleAfter(decoded, m.core.errors.fileFailures);
      require(m.core.files.openFileCount() == 0, "no file is left open");
    } catch (const FatalEnd&) {
      require(false, "no fatal end without a failing file operation");
    }
    after = m.files();
  }
  require(input == original, "the input is unchanged");
  require(openDescriptorCount() == descriptors, "no descriptor is left open");
  const std::optional<std::string> converted = convertedBytes(original);
  require(after[kDataFileName] == (converted ? *converted : earlier.at(kDataFileName)),
          "the converted data file is the archive's download text, whole, or the earlier file when there is none");
  checkDecodingOutputs(before, after, kSummaryName,
                       {.summary = summaryRule,
                        .summaryLines = flights,
                        .replacedName = kDataFileName,
                        .csvFilesWhole = true,
                        .earlierFilesUnchanged = true});
}

}  // namespace torvix::fuzz
