#pragma once
// `torvix-log export`: stored flights written back as data files, one per
// aircraft and set of header lines, at most 129 flights each, each file
// named "E" + YYMMDD of its first flight + the series' suffix, ".DAT".
#include <string>
#include <vector>

#include "logbook/logbook_store.h"
#include "platform/files.h"

namespace torvix::logbook {

// The flights of one export file, in date order.
struct ExportBatch {
  std::vector<const StoredFlight*> flights;
};

// `flights` in date order, as flightsForExport gives them.
std::vector<ExportBatch> exportBatches(const std::vector<StoredFlight>& flights);

// A data file of the batch: its header lines with a "D" line per flight
// before the "L" line, the flights (each padded to an even length), the
// trailing line.
std::string exportFileBytes(const ExportBatch& batch);

// "E240105": the stem of the batch's file names.
std::string exportStem(const ExportBatch& batch);

struct ExportedFile {
  std::string name;
  std::size_t flights = 0;
};
struct ExportResult {
  std::vector<ExportedFile> files;
  std::string failure;  // why the export stopped; the files named were written whole
};

// Writes each batch into `folder` under a name taken by exclusive creation.
ExportResult writeExport(platform::FileSystem& folder, const std::vector<StoredFlight>& flights);

}  // namespace torvix::logbook
