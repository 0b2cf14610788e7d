#pragma once
// The decoder driver: one selected file into flights handed to a consumer,
// and the menu's and the headless decoder's decoding into CSV files and a
// summary.
#include <string>

#include "decoder/decoding.h"

namespace torvix {

struct CsvWriterState;

enum class DecodeMode {
  Interactive,  // the menu's decoding: fuel-line pause, "Press any key to continue"
  Headless,     // torvix-decode: no pause, no key wait
};

// The decoding of decoder.selectedFile (converting it first when
// archiveIsPalm is set). Returns false when the file could not be decoded
// (missing, not a regular file, no download data, not a data file, cut
// short). Every failure of the file, also one that does not stop the
// decoding, is counted in core.errors.fileFailures (reset here).
bool decodeSelectedFile(Decoding& decoding, DecodeMode mode);

// The same for a data file handed over as bytes (`name` stands for it in
// messages); its outputs go where the consumer puts them.
bool decodeDataBytes(Decoding& decoding, std::string bytes, const std::string& name, DecodeMode mode);

// The summary of a decoding of decoder.selectedFile whose header and
// flights were read, with the durations the CSV writer kept.
void writeSummaryOfDecoding(CoreState& core, const DecoderState& decoder, const CsvWriterState& csv);

// decodeSelectedFile into one CSV file per flight, then the summary of a
// file whose header and flights were read. True when the file did not fail
// in any way (no failure counted). The summary follows the key at "Press
// any key to continue", or comes before a signal that ends the program
// there (platform::TerminationRequested, thrown on).
bool decodeToCsvFiles(CoreState& core, DecoderState& decoder, OutputState& output, CsvWriterState& csv,
                      DecodeMode mode, const DecodeOptions& options = {});

// After an early end (a fatal failure, a signal), the line that names the
// flight file left cut short: the one the CSV writer still has open. Empty
// when no flight file was being written. Read it before the files are
// closed.
std::string cutShortNotice(const CsvWriterState& csv);

// "De-Compress ...": the banner, the interactive decoding into CSV files,
// and the banner again.
void decodeDataFile(CoreState& core, DecoderState& decoder, OutputState& output, CsvWriterState& csv,
                    const DecodeOptions& options = {});

}  // namespace torvix
