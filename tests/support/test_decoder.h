#pragma once
// A fresh decoder over a temp folder: the core, the decoder's state, the
// channel values, a CSV writer and the screen's presenter, as the menu and
// torvix-decode use them.
#include <string>

#include "decoder/data_file_records.h"
#include "decoder/decode_data_file.h"
#include "decoder/decoding.h"
#include "output/channel_columns.h"
#include "output/csv_writer.h"
#include "present/decode_screen.h"
#include "support/test_core.h"

namespace torvix::testing {

struct TestDecoder : TestCore {
  DecoderState decoder;
  OutputState output;
  CsvWriterState csv;
  FileWork work = core.fileWork();
  CsvFlightWriter writer{work, csv};
  DecodeOptions options;
  DecodeScreen screen{core, DecodeMode::Headless};
  Decoding decoding{work, screen, decoder, output, writer, options};

  // Decodes `file` (a Palm archive when `palm`) into CSV files and a summary.
  bool decode(const std::string& file, DecodeMode mode = DecodeMode::Headless, bool palm = false) {
    return decodeToCsvFilesOnScreen(core, mode, decoder, output, csv, DecodeInput{file, palm}, options);
  }
  // Decodes `file` into the test's own consumer.
  bool decodeInto(FlightConsumer& consumer, const std::string& file, const DecodeOptions& with = {}) {
    Decoding into{work, screen, decoder, output, consumer, with};
    return decodeFile(into, DecodeInput{file, false});
  }
};

}  // namespace torvix::testing
