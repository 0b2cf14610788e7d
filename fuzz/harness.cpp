/*
 * Gives the fuzz targets a known starting folder, a way to make one file operation fail, and the
 * checks of what a decoding leaves behind. A target puts a Folder into a MemoryDecoder, decodes,
 * copies the files out again, and hands both snapshots to checkDecodingOutputs, which compares
 * them by name and bytes. Checks report through require, so the first broken rule throws and the
 * rest are not looked at.
 */
#include "harness.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <filesystem>
#include <map>
#include <string_view>
#include <variant>

#include "decoder/decode_data_file.h"
#include "decoder/decoding.h"
#include "output/flight_summary.h"
#include "sim/data_file_builder.h"
#include "sim/realistic.h"
#include "fuzz_targets.h"

namespace torvix::fuzz {

void require(bool ok, const std::string& what) {
  if (!ok) throw InvariantBroken(what);
}

void MemoryDecoder::put(const Folder& files) {
  for (const auto& [name, bytes] : files) core.files.putMemoryFile(name, bytes);
}

// The bytes are copied, so the snapshot stays usable after the decoder is gone.
Folder MemoryDecoder::files() const {
  Folder folder;
  for (const auto& [name, bytes] : core.files.memoryFiles()) folder[name] = *bytes;
  return folder;
}

Folder earlierDecoding(const std::string& dataFileName, bool keepDataFile) {
  sim::RealisticFileOptions options;
  options.seed = 7;
  options.rows = 12;
  sim::DataFile file = sim::realisticDataFile(options);
  const std::uint16_t numbers[] = {240, 345, 98};
  for (std::size_t i = 0; i < file.flights.size() && i < std::size(numbers); ++i)
    std::get<sim::Flight>(file.flights[i]).header.flightNumber = numbers[i];
  const std::vector<std::uint8_t> bytes = sim::buildDataFile(file);
  const std::string data(bytes.begin(), bytes.end());

  MemoryDecoder m;
  Decoding decoding = m.decoding();
  require(decodeDataBytes(decoding, data, dataFileName), "the earlier decoding is complete");
  // Only as many table entries as the directory has go into the summary; first() needs the table
  // to hold at least that many.
  writeFlightSummary(m.work, dataFileName, std::span(m.decoder.flightTable).first(m.decoder.directory.entries.size()),
                     m.csv.flightDurationText);
  Folder folder = m.files();
  if (keepDataFile) folder[dataFileName] = data;
  return folder;
}

std::size_t openDescriptorCount() {
#ifdef _WIN32
  // Every handle of the process (files, threads, events): the decoder's
  // workers are joined, and so their handles closed, before a target counts.
  DWORD handles = 0;
  ::GetProcessHandleCount(::GetCurrentProcess(), &handles);
  return handles;
#endif
  std::error_code ignored;
  // The count includes the descriptor opened for this walk, which is the same in every call, so
  // two counts can be compared. It is 0 where the folder cannot be opened.
  const auto entries = std::filesystem::directory_iterator("/proc/self/fd", ignored);
  return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

namespace {

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The lines of a text whose every line ends with CR LF; false when a CR or
// LF stands anywhere else.
bool splitCrLfLines(std::string_view bytes, std::vector<std::string_view>& lines) {
  lines.clear();
  while (!bytes.empty()) {
    const std::size_t end = bytes.find_first_of("\r\n");
    // A CR as the last byte leaves a one-byte piece, which fails too. "A\r\nB\r\n" gives A and B;
    // "A\nB" stops at its LF.
    if (end == std::string_view::npos || bytes.substr(end, 2) != "\r\n") return false;
    lines.push_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 2);
  }
  return true;
}

}  // namespace

// Failures counted while nothing was decoded still give Unchanged, because `decoded` is tested
// first.
SummaryRule summaryRuleAfter(bool decoded, int fileFailures) {
  if (!decoded) return SummaryRule::Unchanged;
  return fileFailures == 0 ? SummaryRule::New : SummaryRule::UnchangedOrNew;
}

// The hook keeps a reference to `failed`, which must outlive it; the plan is copied.
void injectFault(platform::FileSystem& files, const FaultPlan& plan, bool& failed) {
  if (!plan.active) return;
  // The folder calls the hook one operation at a time, whatever the thread.
  files.faultHook = [&failed, plan, names = std::map<std::string, std::size_t>{}, operations = 0](
                        platform::FileOp op, const std::string& name) mutable {
    // names.size() is read before the insertion, so new names get 0, 1, 2 in order of first use
    // and a known name keeps its number.
    const std::size_t file = names.try_emplace(name, names.size()).first->second;
    // The counter moves only when file and kind both match, as || stops at the first true test.
    // With after = 2, two matching operations pass, the third fails, and later ones pass again
    // because the count is beyond 2.
    if (file != plan.file || op != plan.op || operations++ != plan.after) return 0;
    failed = true;
    return plan.error;
  };
}

void checkCsvFile(const std::string& name, std::string_view bytes) {
  std::vector<std::string_view> lines;
  require(splitCrLfLines(bytes, lines), name + ": every line ends with CR LF");
  require(lines.size() >= 7, name + ": seven heading lines");
  const SharedState texts;
  // Only the start of each heading line is compared; whatever follows it is not looked at.
  const std::string_view starts[7] = {texts.csvHeadProgram, texts.quoteMark, texts.csvHeadAircraft,
                                      texts.csvHeadFlight,  texts.csvHeadEngDeg, texts.csvHeadDuration,
                                      "\"TIME\""};
  for (std::size_t i = 0; i < 7; ++i)
    require(lines[i].substr(0, starts[i].size()) == starts[i], name + ": heading line " + std::to_string(i + 1));
}

namespace {

// A whole summary: `lines` lines "Flt# ..." ending with CR LF, each naming
// a flight file of `folder` (or none, when the flight's names ran out).
bool wholeSummary(std::string_view text, std::size_t lines, const Folder& folder, std::string& why) {
  std::vector<std::string_view> split;
  if (!splitCrLfLines(text, split) || split.size() != lines) {
    why = "one whole line per flight";
    return false;
  }
  for (std::string_view line : split) {
    const std::size_t dash = line.find(" - ");
    if (!line.starts_with("Flt# ") || dash == std::string_view::npos) {
      why = "a flight's line";
      return false;
    }
    const std::string_view rest = line.substr(dash + 3);
    // In "Flt# 98 - A.CSV 0.25" the dash is found at 7, so `rest` starts at 10 and the name is
    // A.CSV. Another space right after " - " gives an empty name, which passes.
    const std::string name(rest.substr(0, rest.find(' ')));
    if (!name.empty() && !folder.contains(name)) {
      why = "names " + name + ", which does not exist";
      return false;
    }
  }
  return true;
}

}  // namespace

void checkDecodingOutputs(const Folder& before, const Folder& after, const std::string& summaryName,
                          const OutputRules& rules) {
  for (const auto& [name, bytes] : before) {
    if (name == summaryName || name == rules.replacedName || !rules.earlierFilesUnchanged) continue;
    const auto found = after.find(name);
    require(found != after.end() && found->second == bytes, name + " of the earlier decoding is unchanged");
  }
  if (rules.csvFilesWhole) {
    for (const auto& [name, bytes] : after)
      if (!before.contains(name) && endsWith(name, ".CSV")) checkCsvFile(name, bytes);
  }
  const auto summary = after.find(summaryName);
  const auto earlierSummary = before.find(summaryName);
  // Absent both times, or present both times with the same bytes; a summary that appeared or
  // vanished counts as changed.
  const bool unchanged = summary == after.end()
                             ? earlierSummary == before.end()
                             : earlierSummary != before.end() && summary->second == earlierSummary->second;
  // Stays the reason when there is no summary, since wholeSummary is then not called.
  std::string why = "is written";
  const bool whole = summary != after.end() && wholeSummary(summary->second, rules.summaryLines, after, why);
  switch (rules.summary) {
    case SummaryRule::Unchanged:
      require(unchanged, summaryName + " stays as it was when nothing was decoded");
      break;
    case SummaryRule::New:
      require(whole, summaryName + ": " + why);
      break;
    case SummaryRule::UnchangedOrNew:
      require(unchanged || whole, summaryName + " is the earlier one or a whole new one: " + why);
      break;
    case SummaryRule::Unchecked:
      break;
  }
}

}  // namespace torvix::fuzz
