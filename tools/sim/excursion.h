#pragma once
// Excursions of one channel of a described flight. A push sets the channel
// to a value for a stretch of rows, the way a hot cylinder or a failed probe
// shows in the data: the rows of the stretch read the value, and the row
// after it reads what the flight read there before, so only the stretch
// changes. A shift moves the channel by an amount over the whole flight.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sim/flight_encoder.h"

namespace torvix::sim {

// Rows firstRow to firstRow + rows - 1 of `flight` read `value` (a number or
// kNotAvailable) on `label`. A stretch of "not available" must end on a
// value other than the one before it (the record form reads a change of 0
// as "not available"). Throws EncodeError when the stretch does not
// lie within the flight or the flight does not record the channel.
void pushChannel(Flight& flight, std::string_view label, Reading value, std::size_t firstRow,
                 std::size_t rows);

// Every row of `flight` reads `amount` more on `label` (raw, as the rows give
// it), the way a cylinder that runs hotter flight after flight shows, within
// the values the channel can read (no pressure, speed, voltage or fuel below
// 0, no power above 100 %); "not available" stays so. Throws EncodeError
// when the flight does not record the channel.
void shiftChannel(Flight& flight, std::string_view label, std::int32_t amount);

}  // namespace torvix::sim
