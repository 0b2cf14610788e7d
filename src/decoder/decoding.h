#pragma once
// What one decoding works on: its input, the files and the error handler,
// where its events go, the decoder's own state, the channel values, and the
// consumer the decoded flights go to.
#include <string>

#include "core/file_work.h"
#include "decoder/data_file_records.h"
#include "decoder/decode_events.h"
#include "output/channel_columns.h"
#include "output/flight_consumer.h"

namespace torvix {

// The file a decoding decodes, handed to it.
struct DecodeInput {
  std::string path;            // the data file, or the archive to convert first
  bool isPalmArchive = false;  // converted into its data file, which is then decoded
};

// How a decoding may go about its work; the results are the same either way.
struct DecodeOptions {
  // Worker threads that decode flights ahead of the flight loop, for a
  // consumer that takes flights on other threads; 0: the loop decodes every
  // flight itself.
  unsigned aheadWorkers = 0;
  // The loop decodes a flight itself when no worker has begun it yet,
  // rather than wait (false, for tests: every flight read ahead goes to a
  // worker).
  bool loopTakesUnbegun = true;
};

struct Decoding {
  FileWork work;
  DecodeEvents& events;
  DecoderState& decoder;
  OutputState& output;
  FlightConsumer& consumer;
  DecodeOptions options{};
};

}  // namespace torvix
