#pragma once
// The decoder driver: one input into flights handed to a consumer, and the
// decoding into CSV files and a summary that the menu and torvix-decode
// run. Everything a decoding meets is told to its events (decode_events.h);
// while it runs they are also the error handler's view.
#include <string>

#include "decoder/decoding.h"

namespace torvix {

struct CsvWriterState;

// The decoding of `input` (an archive converted first). Returns false when
// the file could not be decoded (missing, not a regular file, no download
// data, not a data file, cut short). Every failure of the file, also one
// that does not stop the decoding, is counted in errors.fileFailures (reset
// here).
bool decodeFile(Decoding& decoding, const DecodeInput& input);

// The same for a data file handed over as bytes (`name` stands for it in
// messages); its outputs go where the consumer puts them.
bool decodeDataBytes(Decoding& decoding, std::string bytes, const std::string& name);

// The summary of a decoding whose header and flights were read, with the
// durations the CSV writer kept.
void writeSummaryOfDecoding(const FileWork& work, const DecoderState& decoder, const CsvWriterState& csv);

// decodeFile into one CSV file per flight, then the summary of a file whose
// header and flights were read. True when the file did not fail in any way
// (no failure counted). The summary follows the events' waitForKey, or
// comes before a signal that ends the program there
// (platform::TerminationRequested, thrown on).
bool decodeToCsvFiles(const FileWork& work, DecodeEvents& events, DecoderState& decoder, OutputState& output,
                      CsvWriterState& csv, const DecodeInput& input, const DecodeOptions& options = {});

// After an early end (a fatal failure, a signal), the line that names the
// flight file left cut short: the one the CSV writer still has open. Empty
// when no flight file was being written. Read it before the files are
// closed.
std::string cutShortNotice(const CsvWriterState& csv);

}  // namespace torvix
