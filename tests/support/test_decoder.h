#pragma once
// A fresh decoder over a temp folder: the core, the decoder's state, the
// channel values and a CSV writer, as the menu and torvix-decode use them.
#include <string>

#include "decoder/data_file_records.h"
#include "decoder/decode_data_file.h"
#include "decoder/decoding.h"
#include "output/channel_columns.h"
#include "output/csv_writer.h"
#include "support/test_core.h"

namespace torvix::testing {

struct TestDecoder : TestCore {
  DecoderState decoder;
  OutputState output;
  CsvWriterState csv;
  CsvFlightWriter writer{core, csv};
  DecodeOptions options;
  Decoding decoding{core, decoder, output, writer, options};

  // Decodes `file` (a Palm archive when `palm`) into CSV files and a summary.
  bool decode(const std::string& file, DecodeMode mode = DecodeMode::Headless, bool palm = false) {
    decoder.selectedFile = file;
    decoder.archiveIsPalm = palm;
    return decodeToCsvFiles(core, decoder, output, csv, mode, options);
  }
};

}  // namespace torvix::testing
