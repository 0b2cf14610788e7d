/*
 * Moves a record's clock on by its interval, carrying seconds into minutes and minutes into hours.
 * The sums are held in unsigned so that they are reduced before narrowing to a byte; 23:59:50 plus
 * 15 seconds becomes 00:00:05.
 */
#include "decoder/data_file_records.h"

namespace torvix {

void advanceClock(RecordClock& clock) {
  unsigned second = clock.second + unsigned{clock.intervalSeconds};
  unsigned minute = clock.minute + second / 60;
  unsigned hour = clock.hour + minute / 60;
  clock.second = static_cast<std::uint8_t>(second % 60);
  clock.minute = static_cast<std::uint8_t>(minute % 60);
  clock.hour = static_cast<std::uint8_t>(hour % 24);
}

}  // namespace torvix
