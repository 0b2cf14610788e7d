/*
 * Turns an archive into a plain data file in two passes over the same open file. The first pass
 * scans for the marker where the text starts; the second seeks back there and copies slice after
 * slice, dropping the gap after each. Output goes through a replacing file, so nothing takes the
 * final name until the commit at the end. The selected file name changes last, so each failing
 * return leaves it naming the archive.
 */
#include "decoder/palm_archive.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/core_state.h"
#include "core/errors.h"
#include "core/file_ops.h"
#include "decoder/data_file_records.h"
#include "platform/files.h"
#include "platform/signals.h"

namespace torvix {

namespace {

constexpr std::size_t kSliceSize = 4096;
constexpr std::size_t kGapSize = 8;
constexpr std::string_view kDownloadStart = "$U,";

// Offset of the first "$U," in the archive, read in blocks.
std::optional<std::uint64_t> findDownloadStart(CoreState& core, platform::File& archive) {
  std::array<char, 64 * 1024> block{};
  std::string carry;  // the last bytes of the previous block, for a match across blocks
  std::uint64_t carryStart = 0;
  for (;;) {
    platform::stopIfTerminationRequested();
    std::size_t got = readFile(core, archive, block.data(), block.size(), ErrorLocation::ReadArchive);
    if (got == 0) return std::nullopt;
    std::string window = carry + std::string(block.data(), got);
    if (auto at = window.find(kDownloadStart); at != std::string::npos) return carryStart + at;
    // Two bytes are enough to carry over, one less than the marker's length: a marker cut by a
    // block edge has at most that many bytes before the edge. A whole marker can't hide in the
    // carry, so none is found twice.
    const std::size_t keep = std::min(window.size(), kDownloadStart.size() - 1);
    // Keeps carryStart equal to the archive offset of the next window's first byte. After a first
    // full block of 65536 bytes it is 65534, so a match at index 0 of the next window is reported
    // as 65534.
    carryStart += window.size() - keep;
    carry = window.substr(window.size() - keep);
  }
}

}  // namespace

std::string palmDataFileName(const std::string& archiveName) {
  std::string base(platform::fileNameOfPath(archiveName));
  // Cuts at the first dot, not the last: "a.b.pdb" gives "a.DAT". A name without a dot is kept
  // whole, since find then returns npos.
  return base.substr(0, base.find('.')) + ".DAT";
}

bool hasPalmExtension(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view ext = name.substr(name.size() - 4);
  // Setting bit 0x20 turns an ASCII capital into its small letter, so 'P' and 'p' compare alike
  // without a locale.
  return ext[0] == '.' && (ext[1] | 0x20) == 'p' && (ext[2] | 0x20) == 'd' && (ext[3] | 0x20) == 'b';
}

bool convertPalmArchive(CoreState& core, DecoderState& decoder) {
  platform::File archive;
  if (ErrorCode code = core.files.open(archive, decoder.selectedFile, platform::OpenMode::Read);
      code != ErrorCode::None) {
    reportFileFailure(core, code == ErrorCode::FileNotFound
                                ? "Archive file not found: " + decoder.selectedFile
                                : "Cannot read " + decoder.selectedFile + ": " + errorCodeText(code));
    return false;
  }
  std::optional<std::uint64_t> start = findDownloadStart(core, archive);
  if (!start) {
    reportFileFailure(core, "No download data found in " + decoder.selectedFile + ": no data file made");
    closeFile(core, archive, ErrorLocation::CloseArchiveFiles);
    return false;
  }

  const std::string dataName = palmDataFileName(decoder.selectedFile);
  // The converted file replaces one of its name only when it is complete.
  platform::ReplacingFile converted(core.files);
  if (ErrorCode code = converted.open(dataName); code != ErrorCode::None) {
    reportFileFailure(core, cannotCreateText(dataName, code));
    closeFile(core, archive, ErrorLocation::CloseArchiveFiles);
    return false;
  }
  platform::File& data = converted.file();
  // The scan reads whole blocks and leaves the position beyond the marker. Slices are counted from
  // the marker, so the copy must begin exactly there.
  seekFile(core, archive, *start, ErrorLocation::SeekArchive);
  std::array<char, kSliceSize> slice{};
  for (;;) {
    // A signal ends the conversion here: the temporary goes with `converted`.
    platform::stopIfTerminationRequested();
    std::size_t got = readFile(core, archive, slice.data(), kSliceSize, ErrorLocation::ReadArchive);
    if (ErrorCode code = data.write(std::string_view(slice.data(), got)); code != ErrorCode::None) {
      // Fatal codes end here as for any write; one the handler lets pass
      // still leaves the conversion incomplete, and the earlier file in place.
      reportFailure(core, code, ErrorLocation::WriteConvertedFile);
      reportFileFailure(core, cannotCreateText(dataName, code));
      closeFile(core, archive, ErrorLocation::CloseArchiveFiles);
      return false;
    }
    // A short slice is the last one, and it has been written already. With 5000 bytes from the
    // marker on, the loop writes 4096, skips 8, writes 896 and stops here.
    if (got < kSliceSize) break;
    // The gap is read over the slice buffer, which is free again because its text is already
    // written.
    if (readFile(core, archive, slice.data(), kGapSize, ErrorLocation::ReadArchive) < kGapSize) break;
  }
  closeFile(core, archive, ErrorLocation::CloseArchiveFiles);
  if (ErrorCode code = converted.commit(); code != ErrorCode::None) {
    reportFileFailure(core, cannotCreateText(dataName, code));
    return false;
  }
  decoder.selectedFile = dataName;
  return true;
}

}  // namespace torvix
