/*
 * Rewrites SQL with :name values as SQL numbered ?1, ?2 ... in one pass, and collects the values
 * in the order of those numbers.
 */
#include "logbook/sql_database.h"

#include "core/checks.h"

namespace torvix::logbook {

namespace {

bool isNameCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

SqlStatement named(std::string_view sql, const NamedValues& values) {
  SqlStatement statement;
  std::vector<std::string_view> used;  // the names in the order of ?1, ?2 ...
  for (std::size_t at = 0; at < sql.size();) {
    // A colon with no lower-case letter, digit or underscore after it is copied as it stands.
    if (sql[at] != ':' || at + 1 >= sql.size() || !isNameCharacter(sql[at + 1])) {
      statement.sql += sql[at++];
      continue;
    }
    std::size_t end = at + 1;
    while (end < sql.size() && isNameCharacter(sql[end])) ++end;
    const std::string_view name = sql.substr(at + 1, end - at - 1);
    std::size_t number = 0;
    while (number < used.size() && used[number] != name) ++number;
    if (number == used.size()) {
      std::size_t given = 0;
      while (given < values.size() && values[given].first != name) ++given;
      TORVIX_CHECK(given < values.size() && "every name in the logbook's SQL has its value");
      used.push_back(name);
      statement.values.push_back(values[given].second);
    }
    // A name used again keeps its number: "a = :x OR b = :y OR c = :x" becomes "a = ?1 OR b = ?2
    // OR c = ?1", with two values.
    statement.sql += "?" + std::to_string(number + 1);
    at = end;
  }
  return statement;
}

}  // namespace torvix::logbook
