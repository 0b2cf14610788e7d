#pragma once
// Applies one data record to the running channel values.
#include "output/channel_columns.h"
#include "output/data_record.h"

namespace torvix {

// The record's changes are added to the present columns' values, zero
// changes mark a value not available, and the exhaust spreads are computed
// again. A field that would overflow keeps its value.
void decodeRecord(OutputState& output, const DataRecord& record);

}  // namespace torvix
