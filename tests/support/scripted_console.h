#pragma once
// A keyboard for tests: the keys come from a script, and waiting for a key
// the script does not have fails the test instead of hanging it.
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <stdexcept>

#include "platform/console.h"
#include "platform/signals.h"

namespace torvix::testing {

struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the key script has no more keys") {}
};

class ScriptedConsole : public platform::Console {
 public:
  ScriptedConsole() = default;
  ScriptedConsole(std::initializer_list<std::uint16_t> script) : keys_(script) {}
  void push(std::uint16_t key) { keys_.push_back(key); }
  bool empty() const { return keys_.empty(); }
  std::uint16_t readKey() override {
    if (keys_.empty()) return 0;
    std::uint16_t k = keys_.front();
    keys_.pop_front();
    return k;
  }
  std::uint16_t waitKey() override {
    ++presents;
    if (keys_.empty() && signalAtWait != 0) throw platform::TerminationRequested{signalAtWait};
    if (keys_.empty()) throw ScriptExhausted();
    return readKey();
  }
  void present() override { ++presents; }
  int presents = 0;
  // A signal that comes while the script waits with no key left, as the
  // terminal reports it (0: none).
  int signalAtWait = 0;

 private:
  std::deque<std::uint16_t> keys_;
};

}  // namespace torvix::testing
