#pragma once
// The whole program's state in one object: main creates it and passes it by
// reference, and a test builds a fresh one in a line.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "decoder/data_file_records.h"
#include "download/download_session.h"
#include "download/file_naming.h"
#include "download/port_settings.h"
#include "output/channel_table.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "shell/program_state.h"

namespace torvix {

namespace platform {
class SerialPorts;
}

inline constexpr int kMaxPickerFiles = 100;

// The file picker's results and the last key read.
struct ScreenKitState {
  std::uint16_t keyCode = 0;
  std::string filePattern;
  std::array<std::string, kMaxPickerFiles + 1> fileList{};  // 1 to 100
  std::uint8_t fileCount = 0;
  std::uint8_t pickedIndex = 0;
};

struct ErrorHandlerState {
  bool handling = false;  // a failure is being handled right now
};

struct Program {
  Program(platform::Console& consoleIn, platform::Clock& clockIn, std::string directory = ".")
      : console(&consoleIn), clock(&clockIn), files(std::move(directory)) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  platform::Console* console;
  platform::Clock* clock;
  platform::SerialPorts* serialPorts = nullptr;  // the serial devices; set by main or a test
  platform::Screen screen;
  platform::FileSystem files;

  SharedState shared;
  ScreenKitState kit;
  ErrorHandlerState errors;
  PortSettings port;
  DownloadSessionState download;
  NamingState naming;
  DecoderState decoder;
  OutputState output;
};

}  // namespace torvix
