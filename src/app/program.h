#pragma once
// The whole program's state in one object, gathered from every subsystem:
// main creates it and passes each part to the subsystem that owns it. Only
// the programs' entries and the main menu see it.
#include <array>
#include <cstdint>
#include <string>

#include "core/core_state.h"
#include "decoder/data_file_records.h"
#include "decoder/decoding.h"
#include "download/download_session.h"
#include "download/port_settings.h"
#include "output/channel_columns.h"
#include "output/csv_writer.h"

namespace torvix {

// The main menu's entries and where it stands.
struct MenuState {
  std::array<std::string, 6> menuItems = {
      "De-Compress Palm Pilot Data", "De-Compress Archived Data", "Download New Data",
      "De-Compress New Data",        "Configure Com Port",        "End Program"};
  std::uint8_t menuSelection = 0;
  bool endRequested = false;
};

struct Program {
  Program(platform::Console& console, platform::Clock& clock, std::string directory = ".")
      : core(console, clock, std::move(directory)) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  CoreState core;
  MenuState menu;
  PortSettings port;
  SettingsFileState settingsFile;
  DownloadSessionState download;
  DecoderState decoder;
  DecodeOptions decodeOptions;
  OutputState output;
  CsvWriterState csv;
};

}  // namespace torvix
