#include "download/port_settings.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "core/core_state.h"
#include "core/file_ops.h"
#include "core/screen_kit.h"
#include "platform/console.h"

namespace torvix {

namespace {
constexpr std::array<std::string_view, 4> kPortNames = {"COM1:", "COM2:", "COM3:", "COM4:"};
constexpr std::array<std::string_view, 4> kInterruptOption = {",IR4", ",IR3", "", ""};
constexpr std::array<std::string_view, 2> kBaudTexts = {"9600", "19200"};

// Reads comma-separated fields from a file the way the settings file has
// always been read: leading blanks skipped, a field may be quoted, an
// unquoted one ends at a comma or the end of the line and loses its line
// feeds and tabs. Asking for a field with nothing left, or a failed read,
// means the file is damaged.
class FieldReader {
 public:
  explicit FieldReader(platform::File& file) : file_(file) {}

  std::optional<std::string> next() {
    int c = peek();
    if (c < 0) return std::nullopt;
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
    if (readFailed_) return std::nullopt;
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
      std::size_t got = 0;
      if (file_.read(&byte, 1, got) != ErrorCode::None) readFailed_ = true;
      peeked_ = !readFailed_ && got == 1 ? byte : -1;
      havePeeked_ = true;
    }
    return peeked_;
  }
  void advance() { havePeeked_ = false; }
  int advanceAndPeek() {
    advance();
    return peek();
  }

  platform::File& file_;
  int peeked_ = -1;
  bool havePeeked_ = false;
  bool readFailed_ = false;
};

template <std::size_t N>
bool isOneOf(const std::string& value, const std::array<std::string_view, N>& accepted) {
  for (std::string_view a : accepted)
    if (value == a) return true;
  return false;
}
}  // namespace

SettingsFileRead loadPortSettings(CoreState& core, PortSettings& settings) {
  platform::File file;
  const ErrorCode opened = core.files.open(file, kPortSettingsFile, platform::OpenMode::Read);
  if (opened == ErrorCode::FileNotFound) {
    // A missing file is no failure: the handler clears fileFound and lets the step be skipped.
    reportFailure(core, opened, ErrorLocation::OpenSettings);
    return SettingsFileRead::Missing;
  }
  std::optional<std::string> port;
  std::optional<std::string> baud;
  if (opened == ErrorCode::None) {
    FieldReader reader(file);
    port = reader.next();
    if (port) baud = reader.next();
  }
  ignoreFailure(file.close(), "read only: what was read is all the settings give");
  // A file that cannot give two fields would otherwise end the program, and
  // with it the one screen that can write a good file.
  if (!baud) {
    settings = PortSettings{};
    return SettingsFileRead::Damaged;
  }
  if (isOneOf(*port, kPortNames)) settings.portName = *port;
  if (isOneOf(*baud, kBaudTexts)) settings.baudText = *baud;
  return SettingsFileRead::Read;
}

bool reportDamagedSettings(CoreState& core, SettingsFileState& file) {
  if (file.damageReported) return false;
  file.damageReported = true;
  showMessage(core, kDamagedSettingsMessage);
  return true;
}

void savePortSettings(CoreState& core, const PortSettings& settings) {
  // Written beside the old file, synced and then put in its place, so that
  // neither a full disk nor a crash leaves the settings half written or lost.
  platform::ReplacingFile file(core.files);
  if (!reportFailure(core, file.open(kPortSettingsFile), ErrorLocation::CreateSettings)) return;
  const std::string line = "\"" + settings.portName + "\",\"" + settings.baudText + "\"\r\n";
  if (!writeFile(core.errors, file.file(), line, ErrorLocation::WriteSettings)) return;
  reportFailure(core, file.commit(), ErrorLocation::ReplaceSettings);
}

int portNumber(const PortSettings& settings) {
  for (std::size_t i = 0; i < kPortNames.size(); ++i)
    if (settings.portName == kPortNames[i]) return static_cast<int>(i) + 1;
  return 0;
}

int baudRate(const PortSettings& settings) {
  if (settings.baudText == "9600") return 9600;
  if (settings.baudText == "19200") return 19200;
  return 0;
}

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

void showPending(CoreState& core, const PendingSettings& pending) {
  showMessage(core, "Port-" + pending.port + "  Baud-" + pending.baud + pending.note);
}

// Applies Enter on an entry; true when the screen is to be left.
bool chooseEntry(CoreState& core, PortSettings& settings, int entry, PendingSettings& pending) {
  if (entry >= 0 && entry <= 3) {
    pending.port = std::string(kPortNames[static_cast<std::size_t>(entry)]);
  } else if (entry == 4) {
    pending.baud = "19200";
  } else if (entry == 5) {
    pending.baud = "9600";
  } else if (entry == SaveAndExit) {
    if (core.files.isDirectory(kPortSettingsFile)) {
      // Nothing can be written in a directory's place; the settings stay as they were.
      pending = {settings.portName, settings.baudText, " ** Not Saved: TORVIX.CFG is a directory **"};
      return true;
    }
    settings.portName = pending.port;
    settings.baudText = pending.baud;
    savePortSettings(core, settings);
    pending.note = " ** Saved **";
    return true;
  } else if (entry == ExitKeepingOld) {
    pending = {settings.portName, settings.baudText, " ** Not Saved **"};
    return true;
  }
  return false;
}
}  // namespace

void configurePort(CoreState& core, PortSettings& settings, SettingsFileState& file) {
  using namespace platform::keys;
  const bool damaged = loadPortSettings(core, settings) == SettingsFileRead::Damaged;
  PendingSettings pending{settings.portName, settings.baudText};
  showTitleBanner(core);
  // Until the first key, the message line tells of a damaged file.
  if (!damaged || !reportDamagedSettings(core, file)) showPending(core, pending);
  int selected = std::max(0, portNumber(settings) - 1);
  bool leave = false;
  while (!leave) {
    drawListWindow(core, kConfigureEntries,
                   ListWindow{.firstItem = 0,
                              .highlightOffset = static_cast<std::uint8_t>(selected),
                              .lastItem = 9,
                              .firstRow = 6,
                              .lastRow = 15});
    waitForKey(core);
    const std::uint16_t key = core.kit.keyCode;
    if (key == Down || key == Tab) {
      if (selected < LastEntry) ++selected;
    } else if (key == Up || key == ShiftTab) {
      if (selected > 0) --selected;
    } else if (key == Home) {
      selected = 0;
    } else if (key == Enter) {
      leave = chooseEntry(core, settings, selected, pending);
    } else if (key == Esc) {
      pending = {settings.portName, settings.baudText, " ** Not Saved **"};
      leave = true;
    }
    showPending(core, pending);
  }
  // The last message stays readable for a moment.
  pauseSeconds(core, 1.0);
  showTitleBanner(core);
}

}  // namespace torvix
