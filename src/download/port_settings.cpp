#include "download/port_settings.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "platform/console.h"
#include "shell/file_ops.h"
#include "shell/program.h"
#include "shell/screen_kit.h"

namespace torvix {

namespace {
constexpr ErrorLocation kOpenSettings = 2010;
constexpr ErrorLocation kReadSettings = 2011;
constexpr ErrorLocation kPastEndOfSettings = 2012;
constexpr ErrorLocation kCreateSettings = 2013;
constexpr ErrorLocation kWriteSettings = 2014;
constexpr ErrorLocation kCloseSettings = 2015;
constexpr ErrorLocation kReplaceSettings = 2016;
// The new settings are written here first.
constexpr const char* kPortSettingsTempFile = "TORVIX.$$$";

constexpr std::array<std::string_view, 4> kPortNames = {"COM1:", "COM2:", "COM3:", "COM4:"};
constexpr std::array<std::string_view, 4> kInterruptOption = {",IR4", ",IR3", "", ""};
constexpr std::array<std::string_view, 2> kBaudTexts = {"9600", "19200"};

// Reads comma-separated fields from a file the way the settings file has
// always been read: leading blanks skipped, a field may be quoted, an
// unquoted one ends at a comma or the end of the line and loses its line
// feeds and tabs. Asking for a field with nothing left is reading past the
// end.
class FieldReader {
 public:
  FieldReader(Program& program, platform::File& file) : program_(program), file_(file) {}

  std::optional<std::string> next() {
    int c = peek();
    if (c < 0) {
      handleError(program_, ErrorCode::ReadPastEnd, kPastEndOfSettings);
      return std::nullopt;
    }
    while (c == ' ') c = advanceAndPeek();
    std::string value;
    if (c == '"') {
      for (c = advanceAndPeek(); c >= 0 && c != '"'; c = advanceAndPeek()) value += static_cast<char>(c);
      if (c == '"') c = advanceAndPeek();
      // Whatever stands between the closing quote and the separator is not part of the value.
      while (c >= 0 && c != ',' && c != '\r' && c != '\n') c = advanceAndPeek();
    } else {
      for (; c >= 0 && c != ',' && c != '\r'; c = advanceAndPeek()) {
        if (c != '\n' && c != '\t') value += static_cast<char>(c);
      }
    }
    consumeSeparator(c);
    return value;
  }

 private:
  void consumeSeparator(int c) {
    if (c == ',' || c == '\n') {
      advance();
    } else if (c == '\r') {
      if (advanceAndPeek() == '\n') advance();
    }
  }
  int peek() {
    if (!havePeeked_) {
      unsigned char byte = 0;
      peeked_ = readFile(program_, file_, &byte, 1, kReadSettings) == 1 ? byte : -1;
      havePeeked_ = true;
    }
    return peeked_;
  }
  void advance() { havePeeked_ = false; }
  int advanceAndPeek() {
    advance();
    return peek();
  }

  Program& program_;
  platform::File& file_;
  int peeked_ = -1;
  bool havePeeked_ = false;
};

template <std::size_t N>
bool isOneOf(const std::string& value, const std::array<std::string_view, N>& accepted) {
  for (std::string_view a : accepted)
    if (value == a) return true;
  return false;
}
}  // namespace

void loadPortSettings(Program& program) {
  platform::File file;
  program.shared.fileFound = true;
  openFile(program, file, kPortSettingsFile, platform::OpenMode::Read, kOpenSettings);
  if (program.shared.fileFound && file.isOpen()) {
    FieldReader reader(program, file);
    std::optional<std::string> port = reader.next();
    std::optional<std::string> baud = reader.next();
    if (port && isOneOf(*port, kPortNames)) program.port.portName = *port;
    if (baud && isOneOf(*baud, kBaudTexts)) program.port.baudText = *baud;
  }
  file.close();
}

void savePortSettings(Program& program) {
  // Written beside the old file and then put in its place, so that a full
  // disk never leaves the settings half written or lost.
  platform::File file;
  if (!openFile(program, file, kPortSettingsTempFile, platform::OpenMode::Create, kCreateSettings)) return;
  const std::string line = "\"" + program.port.portName + "\",\"" + program.port.baudText + "\"\r\n";
  writeFile(program, file, line, kWriteSettings);
  closeFile(program, file, kCloseSettings);
  renameFile(program, kPortSettingsTempFile, kPortSettingsFile, kReplaceSettings);
}

int portNumber(const PortSettings& settings) {
  for (std::size_t i = 0; i < kPortNames.size(); ++i)
    if (settings.portName == kPortNames[i]) return static_cast<int>(i) + 1;
  return 0;
}

int baudRate(const PortSettings& settings) { return settings.baudText == "9600" ? 9600 : 19200; }

std::string portOpenString(const PortSettings& settings) {
  std::string text = settings.portName + settings.baudText + ",N,8,1,CS0,DS0,CD0";
  if (int n = portNumber(settings); n > 0) text += kInterruptOption[static_cast<std::size_t>(n - 1)];
  return text;
}

namespace {
enum ConfigureEntry : int { SaveAndExit = 6, ExitKeepingOld = 7, LastEntry = 7 };

const std::array<std::string, 10> kConfigureEntries = {
    "Set Port - COM1:",      "Set Port - COM2:", "Set Port - COM3:",
    "Set Port - COM4:",      "Set 19200 Baud (Fast)", "Set  9600 Baud (Slow)",
    "Save & Exit",           "Exit - Keep old settings", "", ""};

struct PendingSettings {
  std::string port;
  std::string baud;
  std::string note = "      ";
};

void showPending(Program& program, const PendingSettings& pending) {
  showMessage(program, "Port-" + pending.port + "  Baud-" + pending.baud + pending.note);
}

// Applies Enter on an entry; true when the screen is to be left.
bool chooseEntry(Program& program, int entry, PendingSettings& pending) {
  if (entry >= 0 && entry <= 3) {
    pending.port = std::string(kPortNames[static_cast<std::size_t>(entry)]);
  } else if (entry == 4) {
    pending.baud = "19200";
  } else if (entry == 5) {
    pending.baud = "9600";
  } else if (entry == SaveAndExit) {
    program.port.portName = pending.port;
    program.port.baudText = pending.baud;
    savePortSettings(program);
    pending.note = " ** Saved **";
    return true;
  } else if (entry == ExitKeepingOld) {
    pending = {program.port.portName, program.port.baudText, " ** Not Saved **"};
    return true;
  }
  return false;
}
}  // namespace

void configurePort(Program& program) {
  using namespace platform::keys;
  loadPortSettings(program);
  PendingSettings pending{program.port.portName, program.port.baudText};
  showTitleBanner(program);
  showPending(program, pending);
  int selected = std::max(0, portNumber(program.port) - 1);
  bool leave = false;
  while (!leave) {
    drawListWindow(program, kConfigureEntries, 0, static_cast<std::uint8_t>(selected), 9, 6, 15);
    waitForKey(program);
    const std::uint16_t key = program.kit.keyCode;
    if (key == Down || key == Tab) {
      if (selected < LastEntry) ++selected;
    } else if (key == Up || key == ShiftTab) {
      if (selected > 0) --selected;
    } else if (key == Home) {
      selected = 0;
    } else if (key == Enter) {
      leave = chooseEntry(program, selected, pending);
    } else if (key == Esc) {
      pending = {program.port.portName, program.port.baudText, " ** Not Saved **"};
      leave = true;
    }
    showPending(program, pending);
  }
  // The last message stays readable for a moment.
  pauseSeconds(program, 1.0);
  showTitleBanner(program);
}

}  // namespace torvix
