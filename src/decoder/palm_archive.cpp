/*
 * Turns a Palm archive into a plain data file by cutting out the download data embedded in it. The
 * conversion first scans the archive for the marker that opens the download, then goes back to it
 * and copies fixed-size slices, dropping the few bytes that lie between one slice and the next.
 * The output takes its final name only at the commit, after the last slice is written. Callers get
 * that name back, or nothing once a failure has been reported.
 */
#include "decoder/palm_archive.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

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
std::optional<std::uint64_t> findDownloadStart(ErrorHandlerState& errors, platform::File& archive) {
  std::array<char, 64 * 1024> block{};
  std::string carry;  // the last bytes of the previous block, for a match across blocks
  // Archive offset of the first byte of `window`, so that a position found there converts to one
  // in the file.
  std::uint64_t carryStart = 0;
  for (;;) {
    platform::stopIfTerminationRequested();
    std::size_t got = readFile(errors, archive, block.data(), block.size(), ErrorLocation::ReadArchive);
    if (got == 0) return std::nullopt;
    std::string window = carry + std::string(block.data(), got);
    if (auto at = window.find(kDownloadStart); at != std::string::npos) return carryStart + at;
    // One byte less than the marker is kept, enough to complete a split match. With a full first
    // block of 65536 bytes ending in "$", the carry starts at 65534, the match is at 1 in the next
    // window, and the result is 65535.
    const std::size_t keep = std::min(window.size(), kDownloadStart.size() - 1);
    carryStart += window.size() - keep;
    carry = window.substr(window.size() - keep);
  }
}

}  // namespace

std::string palmDataFileName(const std::string& archiveName) {
  std::string base(platform::fileNameOfPath(archiveName));
  // Cuts at the first dot, not the last: "trip.v2.pdb" gives "trip.DAT". A name without a dot is
  // kept whole.
  return base.substr(0, base.find('.')) + ".DAT";
}

bool hasPalmExtension(std::string_view name) {
  // Without this, the subtraction below would wrap round for a shorter name.
  if (name.size() < 4) return false;
  const std::string_view ext = name.substr(name.size() - 4);
  // Setting bit 0x20 folds ASCII capitals to small letters, so ".PDB" matches too.
  return ext[0] == '.' && (ext[1] | 0x20) == 'p' && (ext[2] | 0x20) == 'd' && (ext[3] | 0x20) == 'b';
}

std::optional<std::string> convertPalmArchive(platform::FileSystem& files, ErrorHandlerState& errors,
                                              const std::string& archiveName) {
  platform::File archive;
  if (ErrorCode code = files.open(archive, archiveName, platform::OpenMode::Read);
      code != ErrorCode::None) {
    reportFileFailure(errors, code == ErrorCode::FileNotFound
                                ? "Archive file not found: " + archiveName
                                : "Cannot read " + archiveName + ": " + errorCodeText(code));
    return std::nullopt;
  }
  std::optional<std::uint64_t> start = findDownloadStart(errors, archive);
  // Tests for presence, not value: a marker at offset 0 is valid.
  if (!start) {
    reportFileFailure(errors, "No download data found in " + archiveName + ": no data file made");
    closeFile(errors, archive, ErrorLocation::CloseArchiveFiles);
    return std::nullopt;
  }

  const std::string dataName = palmDataFileName(archiveName);
  // The converted file replaces one of its name only when it is complete.
  platform::ReplacingFile converted(files);
  if (ErrorCode code = converted.open(dataName); code != ErrorCode::None) {
    reportFileFailure(errors, cannotCreateText(dataName, code));
    closeFile(errors, archive, ErrorLocation::CloseArchiveFiles);
    return std::nullopt;
  }
  platform::File& data = converted.file();
  // The search has read beyond the marker, and slices are counted from the marker itself.
  seekFile(errors, archive, *start, ErrorLocation::SeekArchive);
  std::array<char, kSliceSize> slice{};
  for (;;) {
    // A signal ends the conversion here: the temporary goes with `converted`.
    platform::stopIfTerminationRequested();
    std::size_t got = readFile(errors, archive, slice.data(), kSliceSize, ErrorLocation::ReadArchive);
    if (ErrorCode code = data.write(std::string_view(slice.data(), got)); code != ErrorCode::None) {
      // Fatal codes end here as for any write; one the handler lets pass
      // still leaves the conversion incomplete, and the earlier file in place.
      reportFailure(errors, code, ErrorLocation::WriteConvertedFile);
      reportFileFailure(errors, cannotCreateText(dataName, code));
      closeFile(errors, archive, ErrorLocation::CloseArchiveFiles);
      return std::nullopt;
    }
    // Tested after the write, so a short last slice is kept. With 10000 bytes from the marker on,
    // slices of 4096, 4096 and 1792 are written, 9984 in all.
    if (got < kSliceSize) break;
    // The gap may overwrite the slice buffer, whose bytes are already written.
    if (readFile(errors, archive, slice.data(), kGapSize, ErrorLocation::ReadArchive) < kGapSize) break;
  }
  closeFile(errors, archive, ErrorLocation::CloseArchiveFiles);
  if (ErrorCode code = converted.commit(); code != ErrorCode::None) {
    reportFileFailure(errors, cannotCreateText(dataName, code));
    return std::nullopt;
  }
  return dataName;
}

}  // namespace torvix
