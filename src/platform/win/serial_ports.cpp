// The serial ports on Windows: COMn: is \\.\COMn, or the port named by the
// environment variable TORVIX_COMn (TORVIX_COM1=COM7 opens \\.\COM7).
//
// Receiving is one overlapped read at a time, waited on together with the
// keyboard. Each read ends after 50 ms, with or without bytes, so that no
// wait depends on the port's own events: under Wine, waiting for EV_RXCHAR
// returns at once with nothing (a busy loop), and a read set to return at
// once with whatever is there never returns early. A read that ends with
// nothing fails with ERROR_TIMEOUT under Wine and succeeds with no bytes on
// Windows: both mean "no data".
#include "platform/serial_ports.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/serial_backend.h"
#include "platform/serial_line.h"
#include "platform/signals.h"
#include "platform/unique_fd.h"
#include "platform/win/win32.h"

namespace torvix::platform {

namespace {

constexpr DWORD kReceiveBufferSize = 8192;
constexpr DWORD kReadTimeoutMillis = 50;
// A read that has not ended long after its time is stuck: under Wine one
// now and then never ends, though bytes keep coming. It is cancelled (what
// it holds is kept) and another one started.
constexpr std::int64_t kStuckReadMillis = 500;

SerialResult failure(ErrorCode code, DWORD err, const std::string& device, std::string reason) {
  return SerialResult{SerialStatus::Error, code, static_cast<int>(err), device, std::move(reason)};
}

std::string openFailureReason(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "no such port";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return "in use by another program";
    default: return win::errorText(err);
  }
}

// What the reads of a USB adapter pulled out while open (or of a line let
// go, a pseudo-terminal's under Wine) fail with; said in the user's words,
// as on Linux.
bool isDisconnection(DWORD err) {
  switch (err) {
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_OPERATION_ABORTED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_BROKEN_PIPE:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_HANDLE: return true;
    default: return false;
  }
}

SerialResult readFailure(DWORD err, const std::string& device) {
  return failure(ErrorCode::DeviceIoError, err, device, isDisconnection(err) ? "device disconnected" : win::errorText(err));
}

// Raw 8N1 at `baud`, receiver only, reads that end after kReadTimeoutMillis.
bool configure8N1(HANDLE port, int baud) {
  if (!win::configureRaw8N1(port, baud)) return false;
  COMMTIMEOUTS timeouts{};
  timeouts.ReadTotalTimeoutConstant = kReadTimeoutMillis;
  return SetCommTimeouts(port, &timeouts) != 0;
}

class WindowsSerialPort : public SerialPort {
 public:
  WindowsSerialPort(UniqueFd port, UniqueFd readDone, std::string device)
      : port_(std::move(port)), readDone_(std::move(readDone)), device_(std::move(device)) {}

  // The read in flight writes into this object: it is cancelled and waited
  // for before anything goes.
  ~WindowsSerialPort() override {
    if (!reading_) return;
    CancelIoEx(port_.get(), &overlapped_);
    DWORD ignored = 0;
    GetOverlappedResult(port_.get(), &overlapped_, &ignored, TRUE);
  }
  WindowsSerialPort(const WindowsSerialPort&) = delete;
  WindowsSerialPort& operator=(const WindowsSerialPort&) = delete;

  const std::string& device() const override { return device_; }

  SerialResult readAvailable(std::string& into) override {
    if (reading_ && WaitForSingleObject(readDone_.get(), 0) == WAIT_OBJECT_0) finishRead();
    if (trouble_.ok()) trouble_ = checkLine();
    if (!trouble_.ok()) {
      // The bytes of the read that met the trouble are lost, as on Linux.
      received_.clear();
      return std::exchange(trouble_, SerialResult{});
    }
    into += received_;
    received_.clear();
    return {SerialStatus::Ok, ErrorCode::None, 0, device_, {}};
  }

  WaitOutcome waitForInput(Waitable keyboard, Clock& clock, std::int64_t deadlineMillis) override {
    for (;;) {
      if (!reading_ && received_.empty() && trouble_.ok()) startRead();
      if (!received_.empty() || !trouble_.ok()) return WaitOutcome::PortReady;
      const HANDLE handles[2] = {readDone_.get(), keyboard.handle};
      const DWORD count = keyboard.valid() ? 2 : 1;
      const std::int64_t left = deadlineMillis - clock.monotonicMillis();
      const std::int64_t wait = std::clamp<std::int64_t>(left, 0, kStuckReadMillis);
      const DWORD woke = WaitForMultipleObjects(count, handles, FALSE, static_cast<DWORD>(wait));
      if (woke == WAIT_OBJECT_0 + 1) return WaitOutcome::KeyReady;
      if (woke == WAIT_TIMEOUT) {
        if (readIsStuck()) restartRead();
        if (left <= wait) return WaitOutcome::Timeout;
        continue;
      }
      if (woke != WAIT_OBJECT_0) return WaitOutcome::Error;
      finishRead();
      // Ctrl-C wakes no wait here: it is seen when a read ends, at least
      // every 50 ms.
      if (terminationSignal() != 0) return WaitOutcome::Interrupted;
    }
  }

 private:
  void startRead() {
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = readDone_.get();
    readStartedMillis_ = GetTickCount64();
    if (ReadFile(port_.get(), buffer_, kReceiveBufferSize, nullptr, &overlapped_) || GetLastError() == ERROR_IO_PENDING) {
      reading_ = true;  // done at once or not, the event tells when it is
      return;
    }
    noteReadEnd(GetLastError());
  }

  bool readIsStuck() const {
    return reading_ && static_cast<std::int64_t>(GetTickCount64() - readStartedMillis_) >= kStuckReadMillis;
  }

  void restartRead() {
    CancelIoEx(port_.get(), &overlapped_);
    DWORD count = 0;
    const bool ok = GetOverlappedResult(port_.get(), &overlapped_, &count, TRUE) != 0;
    const DWORD err = ok ? ERROR_SUCCESS : GetLastError();
    reading_ = false;
    received_.append(buffer_, count);
    if (err != ERROR_OPERATION_ABORTED) noteReadEnd(err);
  }

  void finishRead() {
    DWORD count = 0;
    const bool ok = GetOverlappedResult(port_.get(), &overlapped_, &count, FALSE) != 0;
    const DWORD err = ok ? ERROR_SUCCESS : GetLastError();
    if (!ok && err == ERROR_IO_INCOMPLETE) return;
    reading_ = false;
    received_.append(buffer_, count);
    noteReadEnd(err);
  }

  void noteReadEnd(DWORD err) {
    if (err != ERROR_SUCCESS && err != ERROR_TIMEOUT) trouble_ = readFailure(err, device_);
  }

  // Overruns and framing or parity errors the driver saw since the last
  // look. A port that cannot tell (Wine's on a pseudo-terminal, now and
  // then) has none to report; a pulled adapter is seen by the reads.
  SerialResult checkLine() {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(port_.get(), &errors, &status)) return {};
    if ((errors & (CE_OVERRUN | CE_RXOVER)) != 0)
      return failure(ErrorCode::ReceiveBufferOverflow, 0, device_, "receive buffer overrun");
    if ((errors & (CE_FRAME | CE_RXPARITY)) != 0)
      return failure(ErrorCode::DeviceIoError, 0, device_, "line error (framing or parity)");
    return {};
  }

  UniqueFd port_;
  UniqueFd readDone_;  // the event the read in flight sets when it ends
  std::string device_;
  OVERLAPPED overlapped_{};
  bool reading_ = false;
  ULONGLONG readStartedMillis_ = 0;
  char buffer_[kReceiveBufferSize];
  std::string received_;   // what the last read brought, not yet taken
  SerialResult trouble_;  // what the last read or line check met, not yet reported
};

// The Windows name of the device: "COM7" is opened as \\.\COM7 (the only
// way to reach COM10 and above); a name given in full is kept.
std::string devicePath(const std::string& device) { return device.rfind("\\\\", 0) == 0 ? device : "\\\\.\\" + device; }

}  // namespace

std::string SystemSerialPorts::deviceName(int portNumber) const {
  if (std::string named = deviceNamedFor(portNumber); !named.empty()) return named;
  return "COM" + std::to_string(portNumber);
}

std::unique_ptr<SerialPort> SystemSerialPorts::open(int portNumber, int baud, SerialResult& result) {
  const std::string device = deviceName(portNumber);
  if (!isSupportedBaud(baud)) {
    result = unsupportedRate(device, baud, ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto refuse = [&](DWORD err, std::string reason) -> std::unique_ptr<SerialPort> {
    result = failure(ErrorCode::DeviceUnavailable, err, device, std::move(reason));
    return nullptr;
  };
  // Share mode 0: no other program may open the port while it is ours.
  UniqueFd port = win::adoptHandle(CreateFileA(devicePath(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                               OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
  if (!port.valid()) {
    const DWORD err = GetLastError();
    return refuse(err, openFailureReason(err));
  }
  DCB probe{};
  probe.DCBlength = sizeof probe;
  if (!GetCommState(port.get(), &probe)) return refuse(GetLastError(), "not a serial device");
  if (!configure8N1(port.get(), baud)) {
    const DWORD err = GetLastError();
    return refuse(err, win::errorText(err));
  }
  // The receive buffer starts empty and no old line error is reported.
  SetupComm(port.get(), kReceiveBufferSize, kReceiveBufferSize);
  PurgeComm(port.get(), PURGE_RXABORT | PURGE_RXCLEAR);
  DWORD errors = 0;
  ClearCommError(port.get(), &errors, nullptr);
  UniqueFd readDone(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!readDone.valid()) {
    const DWORD err = GetLastError();
    return refuse(err, win::errorText(err));
  }
  result = {SerialStatus::Ok, ErrorCode::None, 0, device, {}};
  return std::make_unique<WindowsSerialPort>(std::move(port), std::move(readDone), device);
}

}  // namespace torvix::platform
