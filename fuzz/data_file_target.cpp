// A whole decoding of a data file given as bytes, on its own and with one
// file operation of the folder failing.
#include <algorithm>
#include <cerrno>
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

// File operation number `failingOperation` of the folder fails with
// `error`; none when negative.
struct FaultPlan {
  int failingOperation = -1;
  int error = 0;
};

void decodeOverEarlierOutputs(std::string_view input, const FaultPlan& plan, const FuzzChecks& checks) {
  static const Folder earlier = earlierDecoding(kDataFileName, /*keepDataFile=*/false);
  const std::string original(input);
  const std::size_t descriptors = openDescriptorCount();
  bool failed = false;  // the planned failure happened
  bool takenUnseen = false;  // it hid an existing file
  SummaryRule summaryRule = SummaryRule::Unchanged;
  std::size_t flights = 0;
  Folder after;
  {
    MemoryDecoder m;
    m.put(earlier);
    int operations = 0;
    m.core.files.faultHook = [&](platform::FileOp op, const std::string& name) {
      if (operations++ != plan.failingOperation) return 0;
      failed = true;
      // A name taken the moment after it was looked at, as by another
      // program in the same folder.
      takenUnseen = op == platform::FileOp::Open && plan.error == ENOENT && m.core.files.memoryFiles().contains(name);
      return plan.error;
    };
    try {
      // As decodeToCsvFiles does it, from bytes instead of a file.
      CsvFlightWriter writer(m.core, m.csv);
      Decoding decoding{m.core, m.decoder, m.output, writer};
      const bool decoded = decodeDataBytes(decoding, original, kDataFileName, DecodeMode::Headless);
      flights = std::min<std::size_t>(m.decoder.directory.entries.size(), kMaxFlights);
      if (decoded)
        writeFlightSummary(m.core, kDataFileName, std::span(m.decoder.flightTable).first(flights),
                           m.csv.flightDurationText);
      summaryRule = decoded ? SummaryRule::New : SummaryRule::Unchanged;
      require(m.core.files.openFileCount() == 0, "no file is left open");
    } catch (const FatalEnd&) {
      require(failed, "no fatal end without a failing file operation");
      summaryRule = SummaryRule::UnchangedOrNew;
      m.core.files.closeAll();  // as main does on the way out
    }
    m.core.files.faultHook = nullptr;
    after = m.files();
  }
  require(input == original, "the input is unchanged");
  require(openDescriptorCount() == descriptors, "no descriptor is left open");
  OutputRules rules{.summary = summaryRule,
                    .summaryLines = flights,
                    .replacedName = {},
                    .csvFilesWhole = !failed,  // a failure may cut the file being written short
                    .earlierFilesUnchanged = true};
  if (!checks.checkKnownFaults) {
    // TODO: after a failed file operation the summary can be cut short (it
    // is not written beside and renamed into place) and can name a flight
    // file that could not be created; checked with the known faults only
    // until both are mended.
    if (failed) rules.summary = SummaryRule::Unchecked;
    // TODO: a flight file's name is probed and then opened without
    // O_EXCL, so a file that appears in between (here: one the probe
    // missed) is written over; checked with the known faults only until
    // names are taken with O_EXCL.
    if (takenUnseen) rules.earlierFilesUnchanged = false;
  }
  checkDecodingOutputs(earlier, after, kSummaryName, rules);
}

}  // namespace

void fuzzDataFile(std::string_view input, const FuzzChecks& checks) {
  decodeOverEarlierOutputs(input, FaultPlan{}, checks);
}

void fuzzDataFileUnderFaults(std::string_view input, const FuzzChecks& checks) {
  if (input.size() < 2) return;
  static constexpr int kErrors[] = {ENOSPC, EIO, EACCES, ENOENT};
  const FaultPlan plan{static_cast<unsigned char>(input[0]), kErrors[static_cast<unsigned char>(input[1]) % 4]};
  decodeOverEarlierOutputs(input.substr(2), plan, checks);
}

}  // namespace torvix::fuzz
