#pragma once
// The logbook's storage: flights stored once each, an input at a time in one
// transaction. One implementation (sql_store) runs the same statements on
// the same tables (logbook_schema) in SQLite or PostgreSQL (sql_database).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "logbook/flight_copy.h"

namespace torvix::logbook {

// What storing one copy did.
enum class StoreOutcome {
  New,            // the flight was not in the logbook
  AlreadyStored,  // the same bytes were, or a copy at least as clean
  Replaced,       // a less clean copy was, and this one took its place
};

// A stored flight as the list shows it, with its story's findings in time
// order (none for a flight stored before the logbook kept them and never
// decoded again).
struct ListedFlight {
  std::string aircraft;
  FlightFacts facts;
  std::string sourceFile;
  std::vector<report::StoryFinding> findings;
};

// A stored flight with its figures and its story's paragraph, for the trends.
struct TrendFlight {
  ListedFlight listed;
  CopyQuality quality;
  std::vector<NamedFigure> figures;
  std::string story;
};

// A stored flight with what export writes of it.
struct StoredFlight {
  std::string aircraft;
  FlightFacts facts;
  std::string bytes;
  HeaderSet headerSet;
  std::int64_t headerSetId = 0;
};

// The flights a list or an export asks for; dates as dateKey numbers. An
// aircraft of "" asks for the flights without an aircraft number.
struct FlightFilter {
  std::optional<std::string> aircraft;
  std::optional<std::int64_t> fromDate, toDate;
};

// A failure of the logbook itself: its words say what and where.
struct StoreError {
  enum class Kind {
    Failed,          // the statement failed; the transaction is undone
    Conflict,        // another writer's transaction got in the way: run it again
    ConnectionLost,  // the server is gone; a new transaction reconnects
    OutcomeUnknown,  // the server went while the input was committed
  };
  std::string message;
  Kind kind = Kind::Failed;
};

class LogbookStore {
 public:
  virtual ~LogbookStore() = default;
  // One input's flights go in between these: all of them or none.
  virtual void beginInput() = 0;
  virtual void commitInput() = 0;
  virtual void abandonInput() = 0;
  virtual StoreOutcome storeFlight(const FlightCopy& copy) = 0;
  // Whether this very copy (the aircraft's flight with these bytes) is stored.
  virtual bool holdsCopy(const std::string& aircraft, const std::string& bytes) = 0;
  // Ordered by date, start, aircraft, flight number and flight header, texts
  // and bytes compared byte by byte: one order, whichever database it is.
  virtual std::vector<ListedFlight> listFlights(const FlightFilter& filter) = 0;
  // In the list's order.
  virtual std::vector<TrendFlight> trendFlights(const FlightFilter& filter) = 0;
  virtual std::vector<StoredFlight> flightsForExport(const FlightFilter& filter) = 0;
  // The aircraft numbers of the stored flights, in byte order ("" for
  // flights without one).
  virtual std::vector<std::string> storedAircraft() = 0;
};

}  // namespace torvix::logbook
