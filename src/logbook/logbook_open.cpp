/*
 * Tells by its prefix whether a location is a PostgreSQL URI or an SQLite path, and opens the
 * store on the matching database. The URI without its password serves twice: as the name in
 * messages, and, compared with the original, as the test for a password. openLogbook does not run
 * logbookLocationProblem, so a caller that wants its answer asks first.
 */
#include "logbook/logbook_open.h"

#include <algorithm>

#include "logbook/postgres_database.h"
#include "logbook/sqlite_database.h"

namespace torvix::logbook {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A query parameter's name with its %XX escapes read, as libpq reads it.
std::string percentDecoded(const std::string& text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape cut short or with a wrong digit is copied as it stands. "%70" gives 7 * 16 + 0 =
    // 112, the letter p, so "%70assword" is recognised as the password's name too.
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

}  // namespace

bool isPostgresUri(const std::string& where) {
  return where.starts_with("postgresql://") || where.starts_with("postgres://");
}

std::string uriWithoutPassword(const std::string& uri) {
  const std::size_t authority = uri.find("://");
  if (authority == std::string::npos) return uri;
  const std::size_t hostStart = authority + 3;
  const std::size_t authorityEnd = std::min(uri.find_first_of("/?", hostStart), uri.size());
  std::string shown = uri;
  std::size_t queryStart = uri.find('?', hostStart);
  // user:password@host: the user stays.
  const std::size_t at = uri.rfind('@', authorityEnd);
  if (at != std::string::npos && at >= hostStart) {
    const std::size_t colon = uri.find(':', hostStart);
    // In user@host:5432 the colon follows the @ and is a port's. Without any colon, npos is larger
    // than `at`, so nothing is cut.
    if (colon < at) {
      shown = uri.substr(0, colon) + uri.substr(at);
      if (queryStart != std::string::npos) queryStart -= at - colon;
    }
  }
  if (queryStart == std::string::npos) return shown;
  // ?...&password=...&...: that parameter goes.
  std::string query;
  std::size_t begin = queryStart + 1;
  while (begin <= shown.size()) {
    const std::size_t end = std::min(shown.find('&', begin), shown.size());
    const std::string parameter = shown.substr(begin, end - begin);
    if (percentDecoded(parameter.substr(0, parameter.find('='))) != "password") {
      query += (query.empty() ? "" : "&") + parameter;
    }
    // After the last parameter `end` is the string's size, so this step ends the loop.
    begin = end + 1;
  }
  return shown.substr(0, queryStart) + (query.empty() ? "" : "?" + query);
}

std::optional<std::string> logbookLocationProblem(const std::string& where) {
  if (!isPostgresUri(where)) return std::nullopt;
  const std::string shown = uriWithoutPassword(where);
  // Refused before libpq reads it, so that none of its messages holds it.
  if (shown != where) return shown + ": " + kUriPasswordRefusal;
  if (std::optional<std::string> problem = postgresUriProblem(where)) return shown + ": " + *problem;
  return std::nullopt;
}

std::unique_ptr<LogbookStore> openLogbook(const std::string& where, WhenMissing missing) {
  if (isPostgresUri(where)) return openLogbookOn(openPostgresDatabase(where, uriWithoutPassword(where)), missing);
  return openLogbookOn(openSqliteDatabase(where, missing == WhenMissing::Create), missing);
}

}  // namespace torvix::logbook
