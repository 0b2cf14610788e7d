/*
 * Decides from the location string alone whether the logbook is a PostgreSQL database or an SQLite
 * file, and opens it. openLogbook first has logbookLocationProblem judge the string: empty text is
 * refused, then a location that mayHoldPassword flags, and only then is a URI handed to libpq's
 * parser. The password check and the form shown in messages both work on partsOf for a URI, and on
 * plain text searches for a keyword string.
 */
#include "logbook/logbook_open.h"

#include <algorithm>
#include <cctype>
#include <sstream>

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

// A query parameter's name with its %XX escapes read, as libpq reads it,
// in lower case.
std::string decodedKey(const std::string& text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two hex digits after the "%": "%70" gives 7 * 16 + 0 = 112, a "p", while
    // "%7" at the end or "%zz" is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  // tolower is undefined for negative values other than EOF, hence the unsigned char.
  std::transform(decoded.begin(), decoded.end(), decoded.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return decoded;
}

// The parts of a URI a message may show.
struct UriParts {
  std::string scheme, user, hostAndPort, database;
  std::string query;  // after the "?", when it is past any "@"
  bool colonInUserInfo = false;
};

UriParts partsOf(const std::string& uri) {
  UriParts parts;
  // Callers must have checked isPostgresUri first: without "://" the offsets below would be
  // meaningless.
  const std::size_t schemeEnd = uri.find("://");
  parts.scheme = uri.substr(0, schemeEnd);
  const std::string rest = uri.substr(schemeEnd + 3);
  const std::size_t at = rest.rfind('@');
  std::size_t hostStart = 0;
  if (at != std::string::npos) {
    const std::string userInfo = rest.substr(0, at);
    parts.colonInUserInfo = userInfo.find(':') != std::string::npos;
    parts.user = userInfo.substr(0, userInfo.find(':'));
    hostStart = at + 1;
  }
  // For "pilot@db:5432/log?sslmode=require" the host part is "db:5432", the database "log" and the
  // query "sslmode=require"; the min calls turn a missing delimiter into the end of the text.
  const std::size_t hostEnd = std::min(rest.find_first_of("/?", hostStart), rest.size());
  parts.hostAndPort = rest.substr(hostStart, hostEnd - hostStart);
  const std::size_t queryStart = std::min(rest.find('?', hostStart), rest.size());
  if (hostEnd < rest.size() && rest[hostEnd] == '/') parts.database = rest.substr(hostEnd + 1, queryStart - hostEnd - 1);
  if (queryStart < rest.size()) parts.query = rest.substr(queryStart + 1);
  return parts;
}

bool queryHoldsPassword(const std::string& query) {
  std::size_t begin = 0;
  while (begin <= query.size() && !query.empty()) {
    const std::size_t end = std::min(query.find('&', begin), query.size());
    const std::string parameter = query.substr(begin, end - begin);
    // A parameter without "=" is compared whole, since substr then takes all of it.
    if (decodedKey(parameter.substr(0, parameter.find('='))) == "password") return true;
    begin = end + 1;
  }
  return false;
}

// A keyword string's settings ("host=db user=pilot"), without quoting.
std::string keywordValue(const std::string& where, const std::string& key) {
  std::istringstream words(where);
  std::string word;
  while (words >> word) {
    const std::size_t equals = word.find('=');
    // Only the first "=" divides a word, and the first word with the key wins.
    if (equals != std::string::npos && decodedKey(word.substr(0, equals)) == key) return word.substr(equals + 1);
  }
  return "";
}

bool isKeywordStringWithPassword(const std::string& where) {
  // The match is broad: a file name holding both "password" and "=" counts as well.
  return decodedKey(where).find("password") != std::string::npos && where.find('=') != std::string::npos;
}

std::string shownForm(const std::string& scheme, const std::string& user, const std::string& hostAndPort,
                      const std::string& database) {
  return scheme + "://" + (user.empty() ? "" : user + "@") + hostAndPort + "/" + database;
}

}  // namespace

bool isPostgresUri(const std::string& where) {
  return where.starts_with("postgresql://") || where.starts_with("postgres://");
}

bool mayHoldPassword(const std::string& where) {
  if (!isPostgresUri(where)) return isKeywordStringWithPassword(where);
  const UriParts parts = partsOf(where);
  // A colon counts even with nothing after it, as in "pilot:@db".
  return parts.colonInUserInfo || queryHoldsPassword(parts.query);
}

std::string shownLocation(const std::string& where) {
  if (!mayHoldPassword(where)) return where;
  if (!isPostgresUri(where)) {
    const std::string port = keywordValue(where, "port");
    // So "host=db port=5433 user=pilot password=x dbname=log" is shown as "pilot@db:5433/log"
    // after the scheme.
    return shownForm("postgresql", keywordValue(where, "user"),
                     keywordValue(where, "host") + (port.empty() ? "" : ":" + port), keywordValue(where, "dbname"));
  }
  const UriParts parts = partsOf(where);
  return shownForm(parts.scheme, parts.user, parts.hostAndPort, parts.database);
}

std::optional<std::string> logbookLocationProblem(const std::string& where) {
  if (where.empty()) return "the logbook's name is empty (--db or TORVIX_LOG_DB)";
  // Refused before libpq reads it, so that none of its messages holds it.
  if (mayHoldPassword(where)) return shownLocation(where) + ": " + kUriPasswordRefusal;
  if (!isPostgresUri(where)) return std::nullopt;
  if (std::optional<std::string> problem = postgresUriProblem(where)) return where + ": " + *problem;
  return std::nullopt;
}

std::unique_ptr<LogbookStore> openLogbook(const std::string& where, LogbookUse use, SchemaVersions* versions) {
  if (std::optional<std::string> problem = logbookLocationProblem(where)) throw StoreError{*problem};
  // The URI also serves as the name in messages; one flagged by mayHoldPassword has already thrown
  // above.
  std::unique_ptr<SqlDatabase> database = isPostgresUri(where) ? openPostgresDatabase(where, where)
                                                               : openSqliteDatabase(where, use == LogbookUse::Add);
  return openLogbookOn(std::move(database), use, versions);
}

}  // namespace torvix::logbook
