#pragma once
// The state one decoding works on: the shared core, the decoder's own
// state, the channel values, and the consumer the decoded flights go to.
#include "decoder/data_file_records.h"
#include "output/channel_columns.h"
#include "output/flight_consumer.h"

namespace torvix {

struct CoreState;

struct Decoding {
  CoreState& core;
  DecoderState& decoder;
  OutputState& output;
  FlightConsumer& consumer;
};

}  // namespace torvix
