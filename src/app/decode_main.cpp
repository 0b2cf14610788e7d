// torvix-decode: the decoder without the screen, for converting many files.
// Decodes each named data file (a ".PDB" archive is converted first) into
// flight files and a summary in the current folder, printing the decoder's
// screen lines on stdout.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "core/core_state.h"
#include "core/errors.h"
#include "core/line_transcript.h"
#include "decoder/data_file_records.h"
#include "decoder/decode_data_file.h"
#include "output/channel_columns.h"
#include "output/csv_writer.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace {

constexpr const char* kUsage =
    "usage: torvix-decode FILE...\n"
    "Decodes engine monitor data files (.DAT) and Palm archives (.PDB, converted\n"
    "into a .DAT file first) into one CSV file per flight and a .TXT summary per\n"
    "data file, all written in the current folder and named from the file's base\n"
    "name. The decoder's progress lines go to standard output, fatal messages to\n"
    "standard error. Exit status 0 when every file was decoded, else 1.\n";

bool hasPalmExtension(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view ext = name.substr(name.size() - 4);
  return ext.size() == 4 && ext[0] == '.' && (ext[1] | 0x20) == 'p' && (ext[2] | 0x20) == 'd' &&
         (ext[3] | 0x20) == 'b';
}

// No keyboard: nothing is ever waiting, and the decoder never waits headless.
class NoConsole : public torvix::platform::Console {
 public:
  std::uint16_t readKey() override { return 0; }
  std::uint16_t waitKey() override { return torvix::platform::keys::Enter; }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace torvix;
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fprintf(stderr, "torvix-decode: unknown option %s\n%s", argv[i], kUsage);
      return 1;
    }
  }

  NoConsole console;
  platform::SystemClock clock;
  CoreState core(console, clock);
  DecoderState decoder;
  OutputState output;
  CsvWriterState csv;
  LineTranscript transcript(core.screen, stdout);
  core.screen.setObserver(&transcript);

  bool allDecoded = true;
  for (int i = 1; i < argc; ++i) {
    core.screen.clear();
    decoder.selectedFile = argv[i];
    decoder.archiveIsPalm = hasPalmExtension(argv[i]);
    try {
      if (!decodeToCsvFiles(core, decoder, output, csv, DecodeMode::Headless)) allDecoded = false;
    } catch (const FatalEnd&) {
      std::string message = transcript.takeHeldLine();
      transcript.flush();
      std::fprintf(stderr, "torvix-decode: %s: %s\n", argv[i], message.c_str());
      core.files.closeAll();
      return 1;
    } catch (const std::exception& unexpected) {
      transcript.flush();
      std::fprintf(stderr, "torvix-decode: %s: %s\n", argv[i], unexpected.what());
      core.files.closeAll();
      return 1;
    }
    transcript.flush();
  }
  return allDecoded ? 0 : 1;
}
