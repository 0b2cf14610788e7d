#include "decoder/palm_archive.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "shell/file_ops.h"
#include "shell/program.h"

namespace torvix {

namespace {

constexpr std::size_t kSliceSize = 4096;
constexpr std::size_t kGapSize = 8;
constexpr std::string_view kDownloadStart = "$U,";

constexpr ErrorLocation kOpenArchive = 3101;
constexpr ErrorLocation kReadArchive = 3102;
constexpr ErrorLocation kCreateDataFile = 3103;
constexpr ErrorLocation kWriteDataFile = 3104;
constexpr ErrorLocation kSeekArchive = 3105;
constexpr ErrorLocation kCloseFiles = 3106;

// Offset of the first "$U," in the archive, read in blocks.
std::optional<std::uint64_t> findDownloadStart(Program& program, platform::File& archive) {
  std::array<char, 64 * 1024> block{};
  std::string carry;  // the last bytes of the previous block, for a match across blocks
  std::uint64_t carryStart = 0;
  for (;;) {
    std::size_t got = readFile(program, archive, block.data(), block.size(), kReadArchive);
    if (got == 0) return std::nullopt;
    std::string window = carry + std::string(block.data(), got);
    if (auto at = window.find(kDownloadStart); at != std::string::npos) return carryStart + at;
    const std::size_t keep = std::min(window.size(), kDownloadStart.size() - 1);
    carryStart += window.size() - keep;
    carry = window.substr(window.size() - keep);
  }
}

}  // namespace

std::string palmDataFileName(const std::string& archiveName) {
  std::string base = archiveName.substr(archiveName.find_last_of('/') + 1);
  return base.substr(0, base.find('.')) + ".DAT";
}

bool PalmArchiveConversion(Program& program) {
  platform::File archive;
  if (!openFile(program, archive, program.shared.selectedFile, platform::OpenMode::Read, kOpenArchive)) {
    program.screen.printLine("Archive file not found: " + program.shared.selectedFile);
    return false;
  }
  std::optional<std::uint64_t> start = findDownloadStart(program, archive);
  if (!start) {
    program.screen.printLine("No download data found in " + program.shared.selectedFile +
                             ": no data file made");
    closeFile(program, archive, kCloseFiles);
    return false;
  }

  const std::string dataName = palmDataFileName(program.shared.selectedFile);
  platform::File data;
  if (!openFile(program, data, dataName, platform::OpenMode::Create, kCreateDataFile)) return false;
  seekFile(program, archive, *start, kSeekArchive);
  std::array<char, kSliceSize> slice{};
  for (;;) {
    std::size_t got = readFile(program, archive, slice.data(), kSliceSize, kReadArchive);
    writeFile(program, data, std::string_view(slice.data(), got), kWriteDataFile);
    if (got < kSliceSize) break;
    if (readFile(program, archive, slice.data(), kGapSize, kReadArchive) < kGapSize) break;
  }
  closeFile(program, data, kCloseFiles);
  closeFile(program, archive, kCloseFiles);
  program.shared.selectedFile = dataName;
  return true;
}

}  // namespace torvix
