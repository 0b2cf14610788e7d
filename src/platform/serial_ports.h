#pragma once
// The serial devices behind COM1: to COM4:, for receiving only. COMn: is the
// device named by the environment variable TORVIX_COMn when it is set (for
// example TORVIX_COM1=/dev/ttyUSB0), else /dev/ttyS(n-1). Tests put a fake
// behind the same interface.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/error_code.h"
#include "platform/waitable.h"

namespace torvix::platform {

enum class SerialStatus { Ok, Timeout, Error };

enum class WaitOutcome {
  PortReady,    // data, a hang-up or an error on the port: the read tells which
  KeyReady,     // a key may be waiting
  Timeout,      // the deadline came
  Interrupted,  // a signal arrived: the caller looks at what it asked for
  Error,        // the wait itself failed
};

struct SerialResult {
  SerialStatus status = SerialStatus::Ok;
  ErrorCode code = ErrorCode::None;  // the program's code for an Error
  int error = 0;                      // errno, when there was one
  std::string device;                 // the device concerned
  std::string reason;                 // what went wrong, for the user

  bool ok() const { return status == SerialStatus::Ok; }
};

// One open port. Closed when destroyed.
class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Appends what is waiting (perhaps nothing) to `into`. A line error,
  // overrun, hang-up or I/O error is an Error; the bytes of that read are
  // then dropped.
  virtual SerialResult readAvailable(std::string& into) = 0;
  virtual const std::string& device() const = 0;
  // Blocks until the port has data or trouble to report, a key may be
  // waiting on `keyboard` (not valid: none), or the monotonic clock reaches
  // `deadlineMillis`.
  virtual WaitOutcome waitForInput(Waitable keyboard, Clock& clock, std::int64_t deadlineMillis) = 0;
};

class SerialPorts {
 public:
  virtual ~SerialPorts() = default;
  virtual std::string deviceName(int portNumber) const = 0;
  // Opens COMn: (1 to 4) for receiving at 9600 or 19200 baud, 8N1; the
  // receive buffer starts empty. Any other rate is refused. Null with
  // `result` telling why on failure.
  virtual std::unique_ptr<SerialPort> open(int portNumber, int baud, SerialResult& result) = 0;
};

class SystemSerialPorts : public SerialPorts {
 public:
  std::string deviceName(int portNumber) const override;
  std::unique_ptr<SerialPort> open(int portNumber, int baud, SerialResult& result) override;
};

}  // namespace torvix::platform
