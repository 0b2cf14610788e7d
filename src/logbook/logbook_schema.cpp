/*
 * Holds the logbook's tables as data and turns them into CREATE statements for a database that
 * supplies its own type names. The statements are to be run in the order given: a foreign key
 * refers to a table created before it, and the index needs flights to exist.
 */
#include "logbook/logbook_schema.h"

namespace torvix::logbook {

const std::vector<Table>& logbookTables() {
  // Built on the first call and kept, so the returned reference stays valid. figures repeats both
  // key columns of flights, because it refers to a flight by them; deleting a flight deletes its
  // figures.
  static const std::vector<Table> tables = {
      {"header_sets",
       {{"id", ColumnType::Id}, {"lines", ColumnType::Bytes}, {"trailing", ColumnType::Bytes}},
       "UNIQUE (lines, \"trailing\")"},
      {"flights",
       {{"aircraft", ColumnType::Text},
        {"flight_header", ColumnType::Bytes},
        {"bytes", ColumnType::Bytes},
        {"header_set", ColumnType::Integer},
        {"source_file", ColumnType::Text},
        {"cut_short", ColumnType::Integer},
        {"bad_records", ColumnType::Integer},
        {"flight_number", ColumnType::Integer},
        {"year", ColumnType::Integer},
        {"month", ColumnType::Integer},
        {"day", ColumnType::Integer},
        {"date_key", ColumnType::Integer},
        {"start_seconds", ColumnType::Integer},
        {"rows", ColumnType::Integer},
        {"seconds", ColumnType::Integer}},
       "PRIMARY KEY (aircraft, flight_header), FOREIGN KEY (header_set) REFERENCES header_sets (id)"},
      // Worked out when a copy is stored, so a report reads no flight data.
      {"figures",
       {{"aircraft", ColumnType::Text},
        {"flight_header", ColumnType::Bytes},
        {"name", ColumnType::Text},
        {"value", ColumnType::Real}},
       "PRIMARY KEY (aircraft, flight_header, name),"
       " FOREIGN KEY (aircraft, flight_header) REFERENCES flights (aircraft, flight_header) ON DELETE CASCADE"},
  };
  return tables;
}

std::vector<std::string> createStatements(const std::function<std::string(ColumnType)>& typeName) {
  std::vector<std::string> statements;
  for (const Table& table : logbookTables()) {
    std::string sql = std::string("CREATE TABLE ") + table.name + " (";
    // Quoted: some names (trailing) are words of PostgreSQL's SQL.
    for (const Column& column : table.columns) sql += "\"" + std::string(column.name) + "\" " + typeName(column.type) + ", ";
    // Each column above ends with a comma, so the constraints must not be empty: a table without
    // them would give invalid SQL.
    sql += std::string(table.constraints) + ")";
    statements.push_back(std::move(sql));
  }
  // The list's order, and an export's date range.
  statements.emplace_back("CREATE INDEX flights_by_date ON flights (date_key, start_seconds, aircraft, flight_number)");
  return statements;
}

}  // namespace torvix::logbook
