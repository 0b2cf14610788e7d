/*
 * Plays bytes onto a serial line at the pace of a real one. playTransmission checks the baud,
 * opens the line and then sends small blocks against one timetable: the start time, plus the
 * pauses taken so far, plus the bytes sent divided by lineRate. Since waits are reckoned from the
 * start, a late block does not delay the ones after it. Errors leave as exceptions, and the
 * unique_ptr then gives up the line.
 */
#include "sim/serial_playback.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "platform/serial_line.h"
#include "sim/playback_line.h"

namespace torvix::sim {
namespace {

using Clock = std::chrono::steady_clock;

Clock::duration seconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

double lineRate(int baud) { return baud / 10.0; }

void playTransmission(const std::vector<std::uint8_t>& data, const PlaybackOptions& options,
                      std::ostream& out) {
  // Refuse a bad baud before anything is opened.
  if (!platform::isSupportedBaud(options.baud)) {
    throw std::runtime_error("baud " + std::to_string(options.baud) + " is not 9600 or 19200");
  }
  const std::unique_ptr<PlaybackLine> line = openPlaybackLine(options, out);
  if (options.usePty) std::this_thread::sleep_for(seconds(options.waitStartSeconds));

  std::vector<PlaybackPause> pauses = options.pauses;
  std::stable_sort(pauses.begin(), pauses.end(),
                   [](const PlaybackPause& a, const PlaybackPause& b) {
                     return a.afterBytes < b.afterBytes;
                   });
  const double rate = lineRate(options.baud);
  // About 64 blocks a second: 19200 baud gives 1920 / 64 = 30 bytes, 9600 gives 15.
  const std::size_t block = std::max<std::size_t>(1, static_cast<std::size_t>(rate / 64));
  const Clock::time_point start = Clock::now();
  Clock::duration paused{};
  std::size_t sent = 0;
  std::size_t nextPause = 0;
  // A pause only moves the timetable; the wait itself happens in the next sleep_until.
  auto takePauses = [&] {
    while (nextPause < pauses.size() && pauses[nextPause].afterBytes <= sent) {
      paused += seconds(pauses[nextPause].seconds);
      ++nextPause;
    }
  };
  takePauses();
  Clock::time_point nextReport = start + std::chrono::seconds(1);
  auto report = [&] {
    if (!options.progress || Clock::now() < nextReport) return;
    *options.progress << "torvix-sim: " << sent << " of " << data.size() << " bytes sent" << std::endl;
    // Counted from the due time, not from now, so reports keep their pace.
    nextReport += std::chrono::seconds(1);
  };
  while (sent < data.size()) {
    std::size_t size = std::min(block, data.size() - sent);
    // takePauses has used up the pauses at or before `sent`, so this difference is above 0 and the
    // block ends exactly where the pause begins.
    if (nextPause < pauses.size()) size = std::min(size, pauses[nextPause].afterBytes - sent);
    // Each block leaves when the line would have carried everything before it.
    std::this_thread::sleep_until(start + paused + seconds(sent / rate));
    line->write(data.data() + sent, size);
    sent += size;
    takePauses();
    report();
  }
  // The last block takes its own time on the line before the silence begins.
  std::this_thread::sleep_until(start + paused + seconds(sent / rate));
  line->drain();
  if (options.progress) {
    *options.progress << "torvix-sim: all " << sent << " bytes sent; silent for " << options.finalSilenceSeconds
                      << " s before the line is let go" << std::endl;
  }
  std::this_thread::sleep_for(seconds(options.finalSilenceSeconds));
  if (options.progress) *options.progress << "torvix-sim: done" << std::endl;
}

}  // namespace torvix::sim
