// A whole decoding of a data file given as bytes, on its own and with one
// file operation of the folder failing.
#include <algorithm>
#include <cerrno>

#include "decoder/decode_data_file.h"
#include "decoder/decoding.h"
#include "fuzz_targets.h"
#include "harness.h"

namespace torvix::fuzz {

namespace {

constexpr const char* kDataFileName = "R180815.DAT";
constexpr const char* kSummaryName = "R180815.TXT";


// What a decoding left: the folder and the screen's lines.
struct Decoded {
  Folder files;
  std::string screen;
  bool failed = false;  // the planned failure happened
};

std::string screenText(const platform::Screen& screen) {
  std::string text;
  for (int row = 1; row <= platform::kScreenRows; ++row) text += screen.rowTextTrimmed(row) + "\n";
  return text;
}

// Decodes the input over the outputs of an earlier decoding, with
// `aheadThreads` workers decoding flights ahead (0: the flight loop alone),
// and checks what it left.
Decoded decodeOverEarlierOutputs(std::string_view input, const FaultPlan& plan, unsigned aheadThreads) {
  static const Folder earlier = earlierDecoding(kDataFileName, /*keepDataFile=*/false);
  const std::string original(input);
  const std::size_t descriptors = openDescriptorCount();
  Decoded decoded;
  bool& failed = decoded.failed;
  SummaryRule summaryRule = SummaryRule::Unchanged;
  std::size_t flights = 0;
  Folder& after = decoded.files;
  {
    MemoryDecoder m;
    m.put(earlier);
    injectFault(m.core.files, plan, failed);
    try {
      // As decodeToCsvFiles does it, from bytes instead of a file.
      Decoding decoding = m.decoding(DecodeOptions{.aheadWorkers = aheadThreads});
      const bool decoded = decodeDataBytes(decoding, original, kDataFileName);
      flights = std::min<std::size_t>(m.decoder.directory.entries.size(), kMaxFlights);
      if (decoded) writeSummaryOfDecoding(m.work, m.decoder, m.csv);
      summaryRule = summaryRuleAfter(decoded, m.core.errors.fileFailures);
      require(m.core.files.openFileCount() == 0, "no file is left open");
    } catch (const FatalEnd&) {
      require(failed, "no fatal end without a failing file operation");
      summaryRule = SummaryRule::UnchangedOrNew;
      m.core.files.closeAll();  // as main does on the way out
    }
    m.core.files.faultHook = nullptr;
    after = m.files();
    decoded.screen = screenText(m.core.screen);
  }
  require(input == original, "the input is unchanged");
  require(openDescriptorCount() == descriptors, "no descriptor is left open");
  OutputRules rules{.summary = summaryRule,
                    .summaryLines = flights,
                    .replacedName = {},
                    .csvFilesWhole = !failed,  // a failure may cut the file being written short
                    .earlierFilesUnchanged = true};
  checkDecodingOutputs(earlier, after, kSummaryName, rules);
  return decoded;
}

}  // namespace

void fuzzDataFile(std::string_view input) {
  const Decoded alone = decodeOverEarlierOutputs(input, FaultPlan{}, 0);
  const Decoded ahead = decodeOverEarlierOutputs(input, FaultPlan{}, 2);
  require(ahead.files == alone.files, "flights decoded ahead give the files of the flight loop alone");
  require(ahead.screen == alone.screen, "flights decoded ahead give the screen of the flight loop alone");
}

namespace {

// The first three bytes name the failing operation (see fuzz_targets.h).
Decoded decodeUnderFaults(std::string_view input) {
  static constexpr int kErrors[] = {ENOSPC, EIO, EACCES, ENOENT};
  const auto file = static_cast<unsigned char>(input[0]);
  const auto how = static_cast<unsigned char>(input[1]);
  const auto after = static_cast<unsigned char>(input[2]);
  const FaultPlan plan{.active = true,
                       .file = file,
                       .op = static_cast<platform::FileOp>((how >> 3) & 7),
                       .after = after,
                       .error = kErrors[how & 3]};
  // A bit of the second byte asks for flights decoded ahead on two threads.
  const unsigned aheadThreads = (how & 4) != 0 ? 2 : 0;
  return decodeOverEarlierOutputs(input.substr(3), plan, aheadThreads);
}

}  // namespace

void fuzzDataFileUnderFaults(std::string_view input) {
  if (input.size() >= 3) decodeUnderFaults(input);
}

bool dataFileFaultHappens(std::string_view input) { return input.size() >= 3 && decodeUnderFaults(input).failed; }

}  // namespace torvix::fuzz
