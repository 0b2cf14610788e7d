#pragma once
// What a decoding tells as it goes, in the order it happens. The decoder
// draws nothing: a program shows these (the menu's screen, torvix-decode's
// lines) or keeps them as values (the report, the logbook). The error
// handler's findings come the same way (FailureView): during a decoding its
// events are the handler's view.
#include <cstdint>
#include <string_view>

#include "core/errors.h"
#include "decoder/data_file_records.h"
#include "output/flight_consumer.h"

namespace torvix {

// Where the flight in turn stands, after a record.
struct FlightProgress {
  std::int64_t seconds = 0;     // flight time of the rows handed on
  std::int64_t hundredths = 0;  // the same in hundredths of an hour, as shown (progressHundredths)
  std::uint64_t share = 0;      // percent of the flight's bytes read (progressShare)
};

class DecodeEvents : public FailureView {
 public:
  // A header line whose checksum failed, as soon as it is checked (its
  // values are stored all the same, unless it ends the header as the last
  // of too many bad lines in a row).
  virtual void headerLineRefused(const HeaderLine& /*line*/) {}
  // A header line read and its values stored (`line.lineCheckFailed` when
  // it was refused).
  virtual void headerLine(const HeaderLine& /*line*/, const DownloadHeader& /*header*/) {}
  // The header read up to and including its "L" line.
  virtual void headerRead(const DownloadHeader& /*header*/, const FlightDirectory& /*directory*/) {}
  // Asked once the header is read: false passes over the flights (the
  // decoding then ends there, decoded).
  virtual bool wantsFlights() { return true; }
  // A flight whose header failed its checksum: it gets no output.
  virtual void flightHeaderRefused(const FlightHeader& /*flight*/) {}
  // A flight whose data end inside its header: it gets no output.
  virtual void flightDataEndsEarly() {}
  // A flight begun, its output named `outputName` by the consumer.
  virtual void flightBegun(const FlightHeader& /*flight*/, std::string_view /*outputName*/) {}
  // A record of the flight in turn failed its checksum (it gave no rows).
  virtual void badRecord() {}
  // The flight's figures after a record: told for its first record, after
  // a bad one and whenever a figure moves; between two, none moved.
  virtual void progress(const FlightProgress& /*progress*/) {}
  // The flight's records are done with, before the consumer's end.
  virtual void flightDataDone(const FlightDataTroubles& /*troubles*/) {}
  // After the consumer's end of the flight.
  virtual void flightEnded() {}
  // After the flights, for a file whose flights record fuel flow.
  virtual void fuelLine(const DownloadHeader& /*header*/) {}
  // The decoding is done; an interactive program waits for a key here.
  virtual void waitForKey() {}
};

}  // namespace torvix
