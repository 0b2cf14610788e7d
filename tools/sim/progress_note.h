#pragma once
// Word of a long build on standard error: nothing for a file made within a
// second, then how many of its flights are made, at most once a second, and
// a last line when they all are.
#include <chrono>
#include <cstddef>
#include <functional>
#include <iosfwd>

namespace torvix::sim {

class ProgressNote {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  ProgressNote(std::ostream& out, std::size_t flights, Clock clock = std::chrono::steady_clock::now);

  void flightMade(std::size_t made);
  // The last line, when any was written before.
  void done();

 private:
  std::ostream& out_;
  std::size_t flights_;
  Clock clock_;
  std::chrono::steady_clock::time_point nextNote_;
  bool noted_ = false;
};

}  // namespace torvix::sim
