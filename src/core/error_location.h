#pragma once
// Where a failing step lies: the number the catch-all report shows after
// "Pgrm-cntr :". One table for the whole program, by subsystem: core 1000s,
// download 2000s, decoder 3000s, output 4000s. Each entry is a name, its
// number and how many numbers it takes (a store of field i of a header line
// reports the range's first number + i). A compile-time check keeps every
// entry's numbers apart from every other's.
#include <array>
#include <cstddef>

namespace torvix {

#define TORVIX_ERROR_LOCATIONS(X) \
  /* core */ \
  X(PickerSearch, 1201, 1) \
  X(ProbeDataName, 1301, 1) \
  X(ProbeFlightName, 1302, 1) \
  X(CreateDataFile, 1303, 1) \
  X(OpenFlightFile, 1304, 1) \
  /* download */ \
  X(OpenSettings, 2010, 1) \
  X(ReadSettings, 2011, 1) \
  X(PastEndOfSettings, 2012, 1) \
  X(CreateSettings, 2013, 1) \
  X(WriteSettings, 2014, 1) \
  X(CloseSettings, 2015, 1) \
  X(ReplaceSettings, 2016, 1) \
  X(ReadSerial, 2020, 1) \
  X(WriteChunk, 2021, 1) \
  X(SyncDataFile, 2022, 1) \
  X(CloseDataFile, 2023, 1) \
  X(DeleteDataFile, 2024, 1) \
  /* decoder */ \
  X(OpenArchive, 3101, 1) \
  X(ReadArchive, 3102, 1) \
  X(CreateConvertedFile, 3103, 1) \
  X(WriteConvertedFile, 3104, 1) \
  X(SeekArchive, 3105, 1) \
  X(CloseArchiveFiles, 3106, 1) \
  X(ReadLineByte, 3301, 1) \
  X(BadHeaderLine, 3302, 1) \
  X(AlarmLimitStore, 3310, 8) \
  X(FuelStore, 3320, 5) \
  X(DownloadTimeStore, 3330, 6) \
  X(VersionStore, 3340, 1) \
  X(FlightLengthStore, 3350, 1) \
  X(FuelUnitStore, 3360, 1) \
  X(ReadFlightPiece, 3401, 1) \
  X(TellOversizedFlight, 3402, 1) \
  X(SkipOversizedFlight, 3403, 1) \
  X(BadFlightHeader, 3501, 1) \
  X(BadRecord, 3502, 1) \
  X(OpenDataFile, 3601, 1) \
  X(TrailingLine, 3602, 1) \
  X(TrailingFuelUnit, 3603, 1) \
  X(CloseDecodedFile, 3604, 1) \
  /* output */ \
  X(DeltaOverflow, 4001, 1) \
  X(ValueOverflow, 4002, 1) \
  X(SpreadOverflow, 4003, 1) \
  X(WriteHeading, 4101, 1) \
  X(DurationPosition, 4102, 1) \
  X(WriteRow, 4103, 1) \
  X(SeekDuration, 4104, 1) \
  X(WriteDuration, 4105, 1) \
  X(CloseFlightFile, 4106, 1) \
  X(CreateSummary, 4201, 1) \
  X(WriteSummary, 4202, 1) \
  X(CloseSummary, 4203, 1) \

enum class ErrorLocation : int {
  Unspecified = 0,
#define TORVIX_LOCATION_ENUMERATOR(name, number, count) name = number,
  TORVIX_ERROR_LOCATIONS(TORVIX_LOCATION_ENUMERATOR)
#undef TORVIX_LOCATION_ENUMERATOR
};

inline constexpr int locationNumber(ErrorLocation location) { return static_cast<int>(location); }

// The location `offset` places after a numbered range's first one.
inline constexpr ErrorLocation locationAt(ErrorLocation first, int offset) {
  return static_cast<ErrorLocation>(locationNumber(first) + offset);
}

namespace error_location_table {

struct Span {
  int first;
  int count;
};

inline constexpr std::array kAll = {
#define TORVIX_LOCATION_SPAN(name, number, count) Span{number, count},
    TORVIX_ERROR_LOCATIONS(TORVIX_LOCATION_SPAN)
#undef TORVIX_LOCATION_SPAN
};

constexpr bool allApart() {
  for (std::size_t i = 0; i < kAll.size(); ++i) {
    for (std::size_t j = i + 1; j < kAll.size(); ++j) {
      if (kAll[i].first < kAll[j].first + kAll[j].count && kAll[j].first < kAll[i].first + kAll[i].count)
        return false;
    }
  }
  return true;
}

}  // namespace error_location_table

static_assert(error_location_table::allApart(), "two error locations share a number");

}  // namespace torvix
