#pragma once
// The one presenter of a decoding: its events turned into the screen the
// menu has always shown, line for line and cell for cell. torvix-decode
// shows the same screen through its line transcript; the menu decodes a
// file with it between two title banners.
#include "core/core_state.h"
#include "decoder/decode_events.h"
#include "decoder/decoding.h"

namespace torvix {

struct CsvWriterState;

enum class DecodeMode {
  Interactive,  // the menu's decoding: fuel-line pause, "Press any key to continue"
  Headless,     // torvix-decode: no pause, no key wait
};

// What the progress line last showed, so that an unchanged figure is not
// written again.
struct ProgressShown {
  bool valid = false;
  std::uint64_t screenVersion = 0;
  int row = 0;
  int column = 0;
  std::int64_t hundredths = 0;  // of an hour, negative for a flight without rows
  int hoursWidth = 0;           // characters of the hours figure
  std::uint64_t share = 0;
};

class DecodeScreen final : public DecodeEvents {
 public:
  DecodeScreen(CoreState& core, DecodeMode mode) : core_(core), mode_(mode) {}

  void fatalFailure(ErrorCode code, ErrorLocation location, std::string_view message) override;
  void fileFailure(std::string_view lines, bool counted) override;
  void headerLineRefused(const HeaderLine& line) override;
  void headerLine(const HeaderLine& line, const DownloadHeader& header) override;
  void headerRead(const DownloadHeader& header, const FlightDirectory& directory) override;
  void flightHeaderRefused(const FlightHeader& flight) override;
  void flightDataEndsEarly() override;
  void flightBegun(const FlightHeader& flight, std::string_view outputName) override;
  void badRecord() override;
  void progress(const FlightProgress& progress) override;
  void flightDataDone(const FlightDataTroubles& troubles) override;
  void flightEnded() override;
  void fuelLine(const DownloadHeader& header) override;
  void waitForKey() override;

 private:
  CoreState& core_;
  DecodeMode mode_;
  ProgressShown shown_;
};

// decodeToCsvFiles shown on the core's screen.
bool decodeToCsvFilesOnScreen(CoreState& core, DecodeMode mode, DecoderState& decoder, OutputState& output,
                              CsvWriterState& csv, const DecodeInput& input, const DecodeOptions& options = {});

// "De-Compress ...": the banner, the interactive decoding into CSV files,
// and the banner again, with what went wrong left in view.
void decodeDataFile(CoreState& core, DecoderState& decoder, OutputState& output, CsvWriterState& csv,
                    const DecodeInput& input, const DecodeOptions& options = {});

}  // namespace torvix
