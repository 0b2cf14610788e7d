#pragma once
// Applies one data record to the running channel values.
#include "output/channel_columns.h"
#include "output/data_record.h"

namespace torvix {

struct CoreState;

// The record's changes are added to the present columns' values, zero
// changes mark a value not available, and the exhaust spreads are computed
// again. An overflow goes to the error handler and leaves the field as it was.
void decodeRecord(CoreState& core, OutputState& output, const DataRecord& record);

}  // namespace torvix
