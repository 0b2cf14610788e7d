// TORVIX.CFG read, written back and read again, perhaps with one file
// operation failing on the way.
#include <cerrno>
#include <optional>

#include "download/port_settings.h"
#include "fuzz_targets.h"
#include "harness.h"

namespace torvix::fuzz {

namespace {

// The first byte of the input: bit 7 set makes the first operation of a
// kind (bits 0-2: a platform::FileOp) fail with the errno picked by bits
// 4-5, on TORVIX.CFG (bit 3 clear: the first name the operations name) or
// on the file written beside it (bit 3 set: the second); bit 6 set leaves
// TORVIX.CFG out of the folder.
struct Plan {
  FaultPlan fault;
  bool noFile = false;
};

Plan planFrom(unsigned char selector) {
  static constexpr int kErrors[] = {ENOSPC, EIO, EACCES, EROFS};
  Plan plan;
  plan.noFile = (selector & 0x40) != 0;
  if ((selector & 0x80) != 0) {
    plan.fault = FaultPlan{.active = true,
                           .file = (selector & 0x08) != 0 ? 1u : 0u,
                           .op = static_cast<platform::FileOp>(selector & 0x07),
                           .after = 0,
                           .error = kErrors[(selector >> 4) & 0x03]};
  }
  return plan;
}

bool accepted(const PortSettings& s) {
  return (s.portName == "COM1:" || s.portName == "COM2:" || s.portName == "COM3:" || s.portName == "COM4:") &&
         (s.baudText == "9600" || s.baudText == "19200");
}

}  // namespace

void fuzzSettingsFile(std::string_view input) {
  if (input.empty()) return;
  const std::string original(input);
  const Plan plan = planFrom(static_cast<unsigned char>(input[0]));
  const std::optional<std::string> earlierFile =
      plan.noFile ? std::nullopt : std::optional<std::string>(std::string(input.substr(1)));
  const std::size_t descriptors = openDescriptorCount();
  Folder after;
  PortSettings settings;
  bool failed = false;  // an injected failure happened
  bool saved = false;
  {
    MemoryDecoder m;
    if (earlierFile) m.core.files.putMemoryFile(kPortSettingsFile, *earlierFile);
    injectFault(m.core.files, plan.fault, failed);
    try {
      loadPortSettings(m.core, settings);
      require(accepted(settings), "only accepted settings are taken");
      savePortSettings(m.core, settings);
      saved = !failed;
      require(m.core.files.openFileCount() == 0, "no file is left open");
    } catch (const FatalEnd&) {
      require(failed, "no fatal end without a failing file operation");
    }
    m.core.files.closeAll();  // as main does on the way out
    m.core.files.faultHook = nullptr;
    after = m.files();
    if (saved) {
      PortSettings again{"COM4:", "9600"};
      loadPortSettings(m.core, again);
      require(again.portName == settings.portName && again.baudText == settings.baudText,
              "the settings read back are the ones written");
    }
  }
  require(input == original, "the input is unchanged");
  require(openDescriptorCount() == descriptors, "no descriptor is left open");
  const auto file = after.find(kPortSettingsFile);
  const std::string written = "\"" + settings.portName + "\",\"" + settings.baudText + "\"\r\n";
  if (saved) {
    require(file != after.end() && file->second == written, "TORVIX.CFG holds the one line written");
    require(after.size() == 1, "nothing is left beside TORVIX.CFG");
  } else {
    const bool asBefore = file == after.end() ? !earlierFile : earlierFile && file->second == *earlierFile;
    require(asBefore || (file != after.end() && file->second == written),
            "TORVIX.CFG is the earlier file or the new one, whole");
  }
}

}  // namespace torvix::fuzz
