// torvix-decode: the decoder without the screen, for converting many files.
// Decodes each named data file (a ".PDB" archive is converted first) into
// flight files and a summary in the output folder, printing the decoder's
// lines on stdout and each file's failures on stderr.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_line.h"
#include "core/core_state.h"
#include "core/errors.h"
#include "core/line_transcript.h"
#include "decoder/data_file_records.h"
#include "decoder/decode_data_file.h"
#include "decoder/flights_ahead.h"
#include "decoder/palm_archive.h"
#include "output/channel_columns.h"
#include "output/csv_writer.h"
#include "output/flight_summary.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "present/decode_screen.h"

namespace {

constexpr int kAllDecoded = 0;
constexpr int kSomeFileFailed = 1;

// The command line's options; the list in --help is made from them.
constexpr torvix::Option kOptions[] = {
    {"--output-dir", "-o", "DIR", "write the outputs in DIR (it must exist)"},
    torvix::kHelpOption,
    torvix::kVersionOption,
};
constexpr torvix::CommandLineRules kCommandLine{kOptions, {}, true};

constexpr const char* kUsageHead =
    "usage: torvix-decode FILE... [-o DIR]\n"
    "Decodes engine monitor data files (.DAT) and Palm archives (.PDB, converted\n"
    "into a .DAT file first) into one CSV file per flight and a .TXT summary per\n"
    "data file, named from the file's base name and written in the current\n"
    "folder, or in DIR.\n"
    "\n";

constexpr const char* kUsageTail =
    "\n"
    "The decoder's lines go to standard output, one line each; with more than one\n"
    "FILE, each file's lines come after a line \"==> FILE <==\" naming it, and a\n"
    "blank line comes before each such line but the first. A file fails when it\n"
    "cannot be opened or read, is not a regular file, is not a data file (no\n"
    "header line with a good checksum, or 1000 bad header lines in a row), ends\n"
    "fatally, lists more than 129 flights, when a sound flight gets no file, or\n"
    "when its summary cannot be written (a data file named like its own summary\n"
    "is never replaced by it); a file whose summary would replace that of a file\n"
    "named before it is not decoded and fails. Each failure is reported on\n"
    "standard error with the file's name, and the run goes on with the next\n"
    "file. Flights the format itself leaves out (a bad flight header checksum, a\n"
    "zero-length entry, data ending inside the flight header) do not fail the\n"
    "file. Lines nobody reads (standard output closed, as by `| head`) are\n"
    "dropped and fail nothing.\n"
    "\n"
    "Exit status: 0 when no file failed, 1 when any did, 2 for a usage error.\n"
    "SIGINT, SIGTERM or SIGHUP stops the run where it stands, with 128 + the\n"
    "signal's number (130 for SIGINT): the file of the flight being written\n"
    "stays cut short (standard error names it), nothing else unfinished stays.\n"
    "SOURCE_DATE_EPOCH (seconds since 1970, UTC), when set, gives the date in\n"
    "the first line of every CSV file.\n";

const std::string kUsage = kUsageHead + torvix::optionList(kOptions) + kUsageTail;
const torvix::ProgramText kProgram{"torvix-decode", kUsage};

// The decoder's lines on standard output, and a signal seen where the
// terminal sees it: at the screen's next change, so that the decoding stops
// inside the flight being written, as the menu's does.
class HeadlessScreen final : public torvix::LineTranscript {
 public:
  using LineTranscript::LineTranscript;
  void screenChanged() override { torvix::platform::stopIfTerminationRequested(); }
};

struct Arguments {
  std::string outputDir = ".";
  std::vector<std::string> files;
};

// Reads the command line. Returns the exit status when the program ends
// here: --help or --version answered, or a usage error reported.
std::optional<int> parseArguments(int argc, char** argv, Arguments& args) {
  using torvix::usageError;
  torvix::CommandLine line;
  if (std::optional<int> status = torvix::readCommandLine(kProgram, kCommandLine, argc, argv, line)) return status;
  args.outputDir = line.value("--output-dir").value_or(".");
  args.files = line.operands;
  if (args.files.empty()) return usageError(kProgram, "no file named");
  if (std::optional<std::string> problem = torvix::outputFolderProblem(args.outputDir)) {
    return usageError(kProgram, *problem);
  }
  return std::nullopt;
}

// The name the outputs' folder opens an input by: relative names are taken
// from the current folder, not from the output folder.
std::string inputPath(const std::string& name, const Arguments& args) {
  if (args.outputDir == "." || name.empty() || torvix::platform::isAbsolutePath(name)) return name;
  const std::string absolute = torvix::platform::absolutePath(name);
  return absolute.empty() ? name : absolute;
}

// With several inputs, each one's lines come after a line naming it as it
// was given, and a blank line parts it from the input before (as head
// does), so that a line found by grep can be told apart by file.
void writeInputHeading(torvix::LineTranscript& transcript, const std::string& file, bool first) {
  if (!first) transcript.writeOwnLine("");
  transcript.writeOwnLine("==> " + file + " <==");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace torvix;
  Arguments args;
  if (std::optional<int> status = parseArguments(argc, argv, args)) return *status;
  bool malformedDate = false;
  const std::optional<platform::LocalDateTime> csvDate = platform::sourceDateEpoch(malformedDate);
  if (malformedDate) return usageError(kProgram, "SOURCE_DATE_EPOCH must be whole seconds since 1970");

  platform::installTerminationHandlers();
  platform::ignoreBrokenPipe();
  platform::NoKeyboard console;
  platform::SystemClock clock;
  CoreState core(console, clock, args.outputDir);
  DecodeOptions options;
  options.aheadWorkers = defaultAheadThreads();
  CsvWriterState csv;
  csv.fixedDate = csvDate;
  HeadlessScreen transcript(core.screen, stdout);
  core.screen.setObserver(&transcript);
  const char* current = "";
  core.screenFailures.failureSink = [&](const std::string& line) {
    transcript.flushFinished();  // the lines before it come first
    std::fprintf(stderr, "torvix-decode: %s: %s\n", current, line.c_str());
    std::fflush(stderr);
  };

  // Two inputs with one summary name would leave only the last summary:
  // the later ones are refused before any of their files is written.
  const std::vector<std::size_t> summaryOwner = firstWithSameSummary(args.files);
  bool anyFailed = false;
  for (std::size_t i = 0; i < args.files.size(); ++i) {
    const std::string& file = args.files[i];
    current = file.c_str();
    if (args.files.size() > 1) writeInputHeading(transcript, file, i == 0);
    if (summaryOwner[i] != i) {
      anyFailed = true;
      transcript.flushFinished();  // its heading comes first
      std::fprintf(stderr, "torvix-decode: %s: its summary %s would replace the one of %s; not decoded\n", current,
                   summaryFileName(file).c_str(), args.files[summaryOwner[i]].c_str());
      std::fflush(stderr);
      continue;
    }
    // Each input is decoded as if it were the only one: no header value of
    // an earlier input reaches it (the output folder's names still do).
    DecoderState decoder;
    OutputState output;
    const DecodeInput input{inputPath(file, args), hasPalmExtension(file)};
    bool endedEarly = false;
    int signal = 0;
    std::string endLine;  // why it ended early
    try {
      core.screen.clear();  // sees a signal that came between two files
      if (!decodeToCsvFilesOnScreen(core, DecodeMode::Headless, decoder, output, csv, input, options)) anyFailed = true;
    } catch (const FatalEnd&) {
      endedEarly = true;
      endLine = transcript.takeHeldLine();
    } catch (const platform::TerminationRequested& request) {
      endedEarly = true;
      signal = request.signal;
      endLine = "Interrupted";
    } catch (const std::exception& unexpected) {
      endedEarly = true;
      endLine = unexpected.what();
    }
    // Whatever ended this file, what it wrote is flushed and closed; the
    // next file is decoded all the same, unless a signal stopped the run.
    const std::string cutShort = endedEarly ? cutShortNotice(csv) : std::string();
    core.files.closeAll();
    transcript.flush();
    if (endedEarly) {
      anyFailed = true;
      std::fprintf(stderr, "torvix-decode: %s: %s\n", current, endLine.c_str());
      if (!cutShort.empty()) std::fprintf(stderr, "torvix-decode: %s: %s\n", current, cutShort.c_str());
      std::fflush(stderr);
    }
    if (signal != 0) return 128 + signal;
  }
  // Lines that never reached standard output (a full disk) are a loss a
  // script must learn of; a reader that went away (`| head`) is not.
  if (!transcript.readerGone() && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
    std::fprintf(stderr, "torvix-decode: standard output could not be written\n");
    return kSomeFileFailed;
  }
  // A signal after the last file's decoding: every file is whole.
  if (const int signal = platform::terminationSignal(); signal != 0) return 128 + signal;
  return anyFailed ? kSomeFileFailed : kAllDecoded;
}
