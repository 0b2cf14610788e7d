#pragma once
// A serial line for tests: the instrument's bytes, key presses and line
// trouble are scripted at times on the fake clock, and waiting on the port
// moves the clock on to the next of them, so a download runs in no real time.
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/serial_ports.h"
#include "support/scripted_console.h"

namespace torvix::testing {

class FakeSerialPorts;

class FakeSerialPort : public platform::SerialPort {
 public:
  FakeSerialPort(FakeSerialPorts& owner, std::string device) : owner_(owner), device_(std::move(device)) {}
  ~FakeSerialPort() override;
  platform::SerialResult readAvailable(std::string& into) override {
    ++reads;
    if (fault != ErrorCode::None) {
      platform::SerialResult r{platform::SerialStatus::Error, fault, 0, device_, "line trouble"};
      fault = ErrorCode::None;
      waiting.clear();
      return r;
    }
    into += waiting;
    waiting.clear();
    return {};
  }
  const std::string& device() const override { return device_; }
  platform::WaitOutcome waitForInput(platform::Waitable keyboard, platform::Clock& clock,
                                     std::int64_t deadlineMillis) override;
  bool hasInput() const { return !waiting.empty() || fault != ErrorCode::None; }

  std::string waiting;  // in the device's receive buffer
  ErrorCode fault = ErrorCode::None;
  int reads = 0;

 private:
  FakeSerialPorts& owner_;
  std::string device_;
};

class FakeSerialPorts : public platform::SerialPorts {
 public:
  struct Event {
    std::string bytes;  // sent by the instrument
    std::uint16_t key = 0;
    ErrorCode fault = ErrorCode::None;
    platform::WaitOutcome outcome = platform::WaitOutcome::PortReady;  // what the wait gives
  };

  FakeSerialPorts(platform::FakeClock& clock, ScriptedConsole& keys)
      : clock_(clock), keys_(keys), start_(clock.millis) {}

  // Times are milliseconds after this object was made.
  void sendAt(std::int64_t ms, std::string bytes) { events_.insert({start_ + ms, Event{std::move(bytes)}}); }
  void keyAt(std::int64_t ms, std::uint16_t key) { events_.insert({start_ + ms, Event{{}, key}}); }
  // The read at `ms` fails with `code`; `lostBytes` were in the buffer then.
  void faultAt(std::int64_t ms, ErrorCode code, std::string lostBytes = {}) {
    events_.insert({start_ + ms, Event{std::move(lostBytes), 0, code}});
  }
  // The wait on the port at `ms` ends with `outcome` (the wait itself failed,
  // or a signal came) and nothing on the line.
  void waitEndsAt(std::int64_t ms, platform::WaitOutcome outcome) {
    events_.insert({start_ + ms, Event{{}, 0, ErrorCode::None, outcome}});
  }
  // The errno each open gives in turn (0 = opens); opens not listed succeed.
  std::deque<int> openErrors;
  // Called on every wait, before time moves on: a test's window into the loop.
  std::function<void()> onWait;

  std::string deviceName(int portNumber) const override { return "/dev/fakeS" + std::to_string(portNumber - 1); }

  std::unique_ptr<platform::SerialPort> open(int portNumber, int baud, platform::SerialResult& result) override {
    ++opens;
    lastPortNumber = portNumber;
    lastBaud = baud;
    int err = 0;
    if (!openErrors.empty()) {
      err = openErrors.front();
      openErrors.pop_front();
    }
    if (err != 0) {
      result = {platform::SerialStatus::Error, ErrorCode::DeviceUnavailable, err, deviceName(portNumber),
                std::strerror(err)};
      return nullptr;
    }
    result = {};
    auto port = std::make_unique<FakeSerialPort>(*this, deviceName(portNumber));
    open_ = port.get();
    return port;
  }

  // `port` waits until the next scripted event or `deadline`, whichever
  // comes first; events on the way that concern nobody pass.
  platform::WaitOutcome waitOn(FakeSerialPort& port, std::int64_t deadline) {
    ++waits;
    if (onWait) onWait();
    if (port.hasInput()) return platform::WaitOutcome::PortReady;
    while (!events_.empty() && events_.begin()->first <= deadline) {
      auto [at, event] = *events_.begin();
      events_.erase(events_.begin());
      if (at > clock_.millis) clock_.advance(at - clock_.millis);
      if (event.key != 0) {
        keys_.push(event.key);
        return platform::WaitOutcome::KeyReady;
      }
      if (event.outcome != platform::WaitOutcome::PortReady) return event.outcome;
      if (!open_) continue;  // sent into a closed port: gone
      open_->waiting += event.bytes;
      if (event.fault != ErrorCode::None) open_->fault = event.fault;
      if (open_ == &port) return platform::WaitOutcome::PortReady;
    }
    if (deadline > clock_.millis) clock_.advance(deadline - clock_.millis);
    return platform::WaitOutcome::Timeout;
  }

  void closed(FakeSerialPort* port) {
    ++closes;
    if (open_ == port) open_ = nullptr;
  }
  bool isOpen() const { return open_ != nullptr; }

  int opens = 0;
  int closes = 0;
  int waits = 0;
  int lastPortNumber = 0;
  int lastBaud = 0;

 private:
  platform::FakeClock& clock_;
  ScriptedConsole& keys_;
  std::int64_t start_;
  std::multimap<std::int64_t, Event> events_;
  FakeSerialPort* open_ = nullptr;
};

inline FakeSerialPort::~FakeSerialPort() { owner_.closed(this); }

inline platform::WaitOutcome FakeSerialPort::waitForInput(platform::Waitable, platform::Clock&, std::int64_t deadlineMillis) {
  return owner_.waitOn(*this, deadlineMillis);
}

}  // namespace torvix::testing
