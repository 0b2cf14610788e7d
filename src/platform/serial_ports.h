#pragma once
// The serial devices behind COM1: to COM4:.

namespace torvix::platform {

class SerialPorts {
 public:
  virtual ~SerialPorts() = default;
};

class SystemSerialPorts : public SerialPorts {};

}  // namespace torvix::platform
