#pragma once
// What the fuzz targets share: a decoder over an in-memory folder, the
// outputs of an earlier decoding to put into it, and the checks of the
// files a decoding leaves.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "core/core_state.h"
#include "decoder/data_file_records.h"
#include "decoder/decoding.h"
#include "output/channel_columns.h"
#include "output/csv_writer.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "present/decode_screen.h"

namespace torvix::fuzz {

using Folder = std::map<std::string, std::string>;  // file name -> bytes

// Throws InvariantBroken with `what` unless `ok`.
void require(bool ok, const std::string& what);

// The states a decoding works on, over an empty in-memory folder, shown
// on a screen of its own (nothing the targets run waits for a key).
struct MemoryDecoder {
  platform::NoKeyboard keys{platform::keys::Esc};
  platform::FakeClock clock;
  CoreState core{keys, clock, platform::InMemoryFolder{}};
  FileWork work = core.fileWork();
  DecodeScreen screen{core, DecodeMode::Headless};
  DecoderState decoder;
  OutputState output;
  CsvWriterState csv;
  CsvFlightWriter writer{work, csv};

  Decoding decoding(const DecodeOptions& options = {}) { return Decoding{work, screen, decoder, output, writer, options}; }

  void put(const Folder& files);
  Folder files() const;
};

// The outputs (and, with `keepDataFile`, the data file itself) of a decoding
// of a simulated data file named `dataFileName`: three flights whose numbers
// the seed inputs use too, so that fuzzed flights meet taken names.
Folder earlierDecoding(const std::string& dataFileName, bool keepDataFile);

// One file operation of a folder that fails with `error`: operation number
// `after` (from 0) of kind `op` on the `file`-th name the folder's
// operations name (from 0, in the order they first name it). Operations
// are counted per name, so the same one fails however the decoder's
// workers interleave their writes with the flight loop's operations: the
// loop names every file first (it opens each flight's file), in file order.
// None when not `active`.
struct FaultPlan {
  bool active = false;
  std::size_t file = 0;
  platform::FileOp op = platform::FileOp::Open;
  int after = 0;
  int error = 0;
};

// Makes `files` fail as `plan` says; `failed` is set once it has.
void injectFault(platform::FileSystem& files, const FaultPlan& plan, bool& failed);

// Open descriptors of this process.
std::size_t openDescriptorCount();

// A CSV file: seven heading lines, CR LF line ends only, nothing after the
// last line end.
void checkCsvFile(const std::string& name, std::string_view bytes);

// What a decoding must have done to its summary.
enum class SummaryRule {
  Unchanged,       // nothing was decoded: the earlier summary (or none) stays
  New,             // a whole new summary with one line per flight
  UnchangedOrNew,  // the decoding ended on the way: either of the two, never a part
  Unchecked,
};

// The rule for a decoding that ended on its own: nothing decoded leaves the
// earlier summary; a failure counted on the way (a flight file or the
// summary that could not be made) either summary; else a new one.
SummaryRule summaryRuleAfter(bool decoded, int fileFailures);

// What the files after a decoding must be.
struct OutputRules {
  SummaryRule summary = SummaryRule::New;
  std::size_t summaryLines = 0;  // of a new summary
  std::string replacedName;      // a file of the earlier ones that is replaced whole
  bool csvFilesWhole = true;     // no failure can have cut a new CSV file short
  bool earlierFilesUnchanged = true;
};

// The files after a decoding over `before`: every file of `before` except
// the summary and `replacedName` is unchanged; every new CSV file is whole;
// the summary follows its rule (a new one has `summaryLines` lines, and
// every flight file it names exists).
void checkDecodingOutputs(const Folder& before, const Folder& after, const std::string& summaryName,
                          const OutputRules& rules);

}  // namespace torvix::fuzz
