/*
 * Times its notes by the clock passed in: the first is due a second after construction, and each
 * one written sets when the next is due.
 */
#include "sim/progress_note.h"

#include <ostream>

namespace torvix::sim {

ProgressNote::ProgressNote(std::ostream& out, std::size_t flights, Clock clock)
    : out_(out), flights_(flights), clock_(std::move(clock)), nextNote_(clock_() + std::chrono::seconds(1)) {}

void ProgressNote::flightMade(std::size_t made) {
  const auto now = clock_();
  // The last flight gets no note here; done() closes the count.
  if (now < nextNote_ || made >= flights_) return;
  out_ << "torvix-sim: " << made << " of " << flights_ << " flights made" << std::endl;
  nextNote_ = now + std::chrono::seconds(1);
  noted_ = true;
}

void ProgressNote::done() {
  if (noted_) out_ << "torvix-sim: all " << flights_ << " flights made" << std::endl;
}

}  // namespace torvix::sim
