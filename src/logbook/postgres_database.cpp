#include "logbook/postgres_database.h"

#include <libpq-fe.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <map>
#include <type_traits>

#include "core/checks.h"
#include "logbook/logbook_store.h"

namespace torvix::logbook {

namespace {

// The types of the values sent and read, by their PostgreSQL numbers.
constexpr Oid kBoolOid = 16, kByteaOid = 17, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23, kFloat4Oid = 700,
              kFloat8Oid = 701;
// Values go both ways in PostgreSQL's binary form: bytes stay bytes, and a
// double comes back exactly as it went.
constexpr int kBinary = 1;

// Any setup waits for the one under way (pg_advisory_xact_lock's key).
constexpr long long kSchemaLockKey = 0x746f72766978;

// The most significant byte comes first, whatever the machine's own order: 01 02 gives 1 * 256 + 2
// = 258. The cast to unsigned char keeps a byte above 127 from being sign-extended over the bytes
// already read.
std::uint64_t readBigEndian(const char* data, int length) {
  std::uint64_t value = 0;
  for (int i = 0; i < length; ++i) value = value << 8 | static_cast<unsigned char>(data[i]);
  return value;
}

std::string bigEndian(std::uint64_t value) {
  std::string bytes(8, '\0');
  for (int i = 7; i >= 0; --i, value >>= 8) bytes[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xff);
  return bytes;
}

// libpq's messages run over lines, with tabs and a final full stop: one
// line here, since the command adds its own words after it.
std::string oneLine(const std::string& text) {
  std::string line;
  for (const char c : text) {
    const bool space = c == '\n' || c == '\t' || c == ' ';
    // Runs of space shrink to one and leading space goes: "ERROR:  bad\n" ends as "ERROR: bad".
    if (space && (line.empty() || line.back() == ' ')) continue;
    line += space ? ' ' : c;
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == '.')) line.pop_back();
  return line;
}

// The logbook's statements number their values ?1, ?2 ...; PostgreSQL's $1, $2 ...
std::string withDollarPlaceholders(std::string sql) {
  for (std::size_t at = sql.find('?'); at != std::string::npos; at = sql.find('?', at + 1)) {
    TORVIX_CHECK(at + 1 < sql.size() && sql[at + 1] >= '1' && sql[at + 1] <= '9' && "a ? in the logbook's SQL numbers a value");
    sql[at] = '$';
  }
  return sql;
}

// Frees a result on every way out of its scope, also when check throws.
struct ResultDeleter {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

class PostgresRow : public SqlRow {
 public:
  PostgresRow(const PGresult* result, int row) : result_(result), row_(row) {}

 protected:
  int column(std::string_view name) const override {
    const int found = PQfnumber(result_, std::string(name).c_str());
    TORVIX_CHECK(found >= 0 && "the logbook's SQL answers the columns it reads");
    return found;
  }
  std::int64_t integerAt(int column) const override {
    if (PQgetisnull(result_, row_, column)) return 0;
    const char* data = PQgetvalue(result_, row_, column);
    switch (PQftype(result_, column)) {
      case kBoolOid: return data[0] != 0;
      case kInt2Oid: return static_cast<std::int16_t>(readBigEndian(data, 2));
      case kInt4Oid: return static_cast<std::int32_t>(readBigEndian(data, 4));
      case kInt8Oid: return static_cast<std::int64_t>(readBigEndian(data, 8));
      case kFloat4Oid:
      case kFloat8Oid: return static_cast<std::int64_t>(realAt(column));
      default: TORVIX_CHECK(!"the logbook's SQL answers numbers where it reads them"); return 0;
    }
  }
  double realAt(int column) const override {
    if (PQgetisnull(result_, row_, column)) return 0;
    const char* data = PQgetvalue(result_, row_, column);
    switch (PQftype(result_, column)) {
      case kFloat4Oid: return std::bit_cast<float>(static_cast<std::uint32_t>(readBigEndian(data, 4)));
      case kFloat8Oid: return std::bit_cast<double>(readBigEndian(data, 8));
      case kBoolOid:
      case kInt2Oid:
      case kInt4Oid:
      case kInt8Oid: return static_cast<double>(integerAt(column));
      default: TORVIX_CHECK(!"the logbook's SQL answers numbers where it reads them"); return 0;
    }
  }
  std::string bytesAt(int column) const override {
    TORVIX_CHECK(PQftype(result_, column) == kByteaOid && "the logbook's SQL answers bytes where it reads them");
    return std::string(PQgetvalue(result_, row_, column), static_cast<std::size_t>(PQgetlength(result_, row_, column)));
  }

 private:
  const PGresult* result_;
  int row_;
};

// The values of one statement as libpq takes them.
struct BoundValues {
  explicit BoundValues(const std::vector<SqlValue>& values) {
    for (const SqlValue& value : values) {
      std::visit(
          [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::int64_t>) {
              add(kInt8Oid, bigEndian(static_cast<std::uint64_t>(v)));
            } else if constexpr (std::is_same_v<T, double>) {
              add(kFloat8Oid, bigEndian(std::bit_cast<std::uint64_t>(v)));
            } else {
              add(kByteaOid, v.bytes);
            }
          },
          value);
    }
    // Pointers are taken only once all values are stored. While `storage` grows its strings may
    // move, and a short string keeps its characters inside itself, so an earlier pointer would
    // dangle.
    for (const std::string& bytes : storage) {
      data.push_back(bytes.data());
      lengths.push_back(static_cast<int>(bytes.size()));
      formats.push_back(kBinary);
    }
  }
  void add(Oid type, std::string bytes) {
    types.push_back(type);
    storage.push_back(std::move(bytes));
  }
  int count() const { return static_cast<int>(types.size()); }

  std::vector<Oid> types;
  std::vector<std::string> storage;
  std::vector<const char*> data;
  std::vector<int> lengths, formats;
};

class PostgresDatabase : public SqlDatabase {
 public:
  PostgresDatabase(const std::string& uri, const std::string& shownAs) : name_(shownAs) {
    // The URI's own settings come after these and win over them.
    const char* keywords[] = {"connect_timeout", "dbname", "fallback_application_name", nullptr};
    const char* values[] = {"10", uri.c_str(), "torvix-log", nullptr};
    // The final 1 makes libpq read dbname as a whole connection URI instead of a plain database
    // name.
    connection_ = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(connection_) != CONNECTION_OK) {
      // The message is copied before PQfinish frees the connection it belongs to. The destructor
      // does not run for a constructor that throws, so the connection is closed here.
      const std::string why = connectionMessage();
      PQfinish(connection_);
      throw StoreError{name_ + ": cannot be opened: " + why, StoreError::Kind::ConnectionLost};
    }
    // The server's notices are no business of the command's output.
    PQsetNoticeProcessor(connection_, [](void*, const char*) {}, nullptr);
    preferFastCompression();
  }
  ~PostgresDatabase() override { PQfinish(connection_); }
  PostgresDatabase(const PostgresDatabase&) = delete;
  PostgresDatabase& operator=(const PostgresDatabase&) = delete;

  const std::string& name() const override { return name_; }

  std::string typeName(ColumnType type) const override {
    switch (type) {
      case ColumnType::Id: return "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
      case ColumnType::Integer: return "BIGINT NOT NULL";
      case ColumnType::Real: return "DOUBLE PRECISION NOT NULL";
      case ColumnType::Text:  // code page 437 bytes, kept as bytes (SqlText)
      case ColumnType::Bytes: return "BYTEA NOT NULL";
    }
    return "BYTEA";
  }

  std::int64_t run(const std::string& sql, const std::vector<SqlValue>& values, const EachRow& each) override {
    // Inside a transaction a new connection would lack the statements already run, so the loss has
    // to surface as an error instead. This comes before prepared, because reconnecting empties the
    // map of names.
    if (!inTransaction_) reconnectIfLost();
    const BoundValues bound(values);
    const std::string& statement = prepared(sql, bound);
    Result result(PQexecPrepared(connection_, statement.c_str(), bound.count(), bound.data.data(),
                                 bound.lengths.data(), bound.formats.data(), kBinary));
    check(result.get(), "cannot be used");
    if (each) {
      for (int row = 0; row < PQntuples(result.get()); ++row) each(PostgresRow(result.get(), row));
    }
    const char* changed = PQcmdTuples(result.get());
    // libpq gives an empty string for a command without a row count, such as CREATE TABLE; that
    // counts as 0.
    return *changed ? std::strtoll(changed, nullptr, 10) : 0;
  }

  // Writers run side by side; a copy another writer is storing waits for
  // it at the flight's key (the insert, or the locked SELECT).
  void beginWriting() override { begin("BEGIN"); }
  // The statements of this transaction share one snapshot, so what another writer commits between
  // two of them stays unseen.
  void beginReading() override { begin("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"); }
  void beginSchemaChange() override {
    begin("BEGIN");
    // The server releases this lock itself when the transaction ends, by commit or by rollback, so
    // no unlock is needed.
    run("SELECT pg_advisory_xact_lock(?1)", {std::int64_t{kSchemaLockKey}}, {});
  }
  void commit() override {
    Result result(PQexec(connection_, "COMMIT"));
    // Cleared before check can throw, so that a rollback after a failed commit sends nothing.
    inTransaction_ = false;
    // An answer of ROLLBACK passes here, being a successful command, which is why its status text
    // is compared as well.
    check(result.get(), "cannot be written");
    // A transaction that failed answers COMMIT with ROLLBACK.
    if (std::strcmp(PQcmdStatus(result.get()), "COMMIT") != 0) throw StoreError{name_ + ": the input was undone"};
  }
  void rollback() noexcept override {
    // The answer is freed unread: a noexcept method has no way to report a failure.
    if (inTransaction_ && PQstatus(connection_) == CONNECTION_OK) PQclear(PQexec(connection_, "ROLLBACK"));
    inTransaction_ = false;
  }

  void readOnly() override {
    readOnly_ = true;
    setReadOnly();
  }

  // The version table is looked for in the schemas of the search path, those
  // the role may not use among them (which the server leaves out of its own
  // lookups), and read there: a missing right is told as the server's reason.
  int schemaVersion() override {
    std::string schema;
    run("SELECT convert_to(quote_ident(n.nspname), 'UTF8') AS schema FROM unnest(string_to_array(current_setting('search_path'), ','))"
        " WITH ORDINALITY AS path (name, place) JOIN pg_namespace n ON n.nspname = CASE WHEN btrim(path.name) IN"
        " ('$user', '\"$user\"') THEN current_user ELSE btrim(btrim(path.name), '\"') END WHERE EXISTS (SELECT 1 FROM"
        " pg_class c WHERE c.relnamespace = n.oid AND c.relname = 'logbook_version') ORDER BY path.place LIMIT 1",
        {}, [&](const SqlRow& row) { schema = row.bytes("schema"); });
    int version = 0;
    if (!schema.empty()) {
      // The name is the server's quote_ident of a schema that exists.
      run("SELECT version FROM " + schema + ".logbook_version", {},
          [&](const SqlRow& row) { version = static_cast<int>(row.integer("version")); });
    }
    return version;
  }
  void setSchemaVersion(int version) override {
    run("CREATE TABLE IF NOT EXISTS logbook_version (only_row BOOLEAN PRIMARY KEY DEFAULT TRUE CHECK (only_row),"
        " version INTEGER NOT NULL)",
        {}, {});
    run("INSERT INTO logbook_version (version) VALUES (?1) ON CONFLICT (only_row) DO UPDATE SET version = EXCLUDED.version",
        {std::int64_t{version}}, {});
  }
  const char* lockForUpdate() const override { return " FOR UPDATE"; }

 private:
  void setReadOnly() {
    if (readOnly_) PQclear(PQexec(connection_, "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
  }

  void begin(const char* sql) {
    reconnectIfLost();
    Result result(PQexec(connection_, sql));
    check(result.get(), "cannot be used");
    // Set only after the server accepted the BEGIN, so a failed start leaves nothing to roll back.
    inTransaction_ = true;
  }

  // A flight's bytes are compressed as the server stores them; lz4 takes a
  // fraction of the default's time. A server without it (before 14, or
  // built without it) refuses the setting and keeps its default.
  void preferFastCompression() {
    // The result is not checked, since a refused SET outside a transaction does no harm to the
    // session. The setting lasts for one session, so reconnectIfLost makes it again.
    if (PQserverVersion(connection_) >= 140000) PQclear(PQexec(connection_, "SET default_toast_compression = lz4"));
  }

  // A connection lost between transactions is made again, once per try.
  void reconnectIfLost() {
    if (PQstatus(connection_) == CONNECTION_OK) return;
    prepared_.clear();
    PQreset(connection_);
    if (PQstatus(connection_) != CONNECTION_OK) {
      throw StoreError{name_ + ": cannot reach the server: " + connectionMessage(), StoreError::Kind::ConnectionLost};
    }
    preferFastCompression();
    setReadOnly();
  }

  // Each statement is sent once per connection and run by its name after.
  const std::string& prepared(const std::string& sql, const BoundValues& bound) {
    auto found = prepared_.find(sql);
    if (found != prepared_.end()) return found->second;
    std::string statement = "torvix_" + std::to_string(prepared_.size() + 1);
    // The types of the first call's values are fixed here, while the map's key is the SQL alone,
    // so the same SQL must come with the same value types each time. A failed PQprepare leaves no
    // entry, and its number is used again.
    Result result(PQprepare(connection_, statement.c_str(), withDollarPlaceholders(sql).c_str(), bound.count(),
                            bound.types.data()));
    check(result.get(), "cannot be read");
    return prepared_.emplace(sql, std::move(statement)).first->second;
  }

  void check(const PGresult* result, const char* what) const {
    // libpq may return no result at all, for instance when memory runs out; that counts as a fatal
    // error.
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    // Tested before the SQLSTATE, because a lost connection also shows up as a failed statement,
    // and the caller must be able to tell the two apart.
    if (PQstatus(connection_) != CONNECTION_OK) {
      throw StoreError{name_ + ": the connection to the server was lost: " + connectionMessage(),
                       StoreError::Kind::ConnectionLost};
    }
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    // A serialization failure or a deadlock: the transaction may run again.
    const bool conflict = state && (std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0);
    const std::string why = result ? oneLine(PQresultErrorMessage(result)) : connectionMessage();
    throw StoreError{name_ + ": " + what + ": " + why, conflict ? StoreError::Kind::Conflict : StoreError::Kind::Failed};
  }

  std::string connectionMessage() const {
    // A null connection means libpq could not even allocate one, so there is no message to ask it
    // for.
    return connection_ ? oneLine(PQerrorMessage(connection_)) : std::string("out of memory");
  }

  std::string name_;
  PGconn* connection_ = nullptr;
  bool inTransaction_ = false;
  bool readOnly_ = false;
  std::map<std::string, std::string> prepared_;  // SQL -> the statement's name
};

bool isPasswordKey(const char* keyword) { return std::strcmp(keyword, "password") == 0; }

}  // namespace

std::optional<std::string> postgresUriProblem(const std::string& uri) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
  if (!options) {
    // The text is copied before PQfreemem releases it; libpq leaves `error` null when it had no
    // memory for a message.
    const std::string why = error ? oneLine(error) : "out of memory";
    PQfreemem(error);
    return "not a connection URI: " + why;
  }
  bool holdsPassword = false;
  // The array ends with a null keyword. Only settings written in the URI have a value here, so a
  // password from the environment is not refused, nor is an empty one.
  for (const PQconninfoOption* option = options; option->keyword; ++option) {
    if (isPasswordKey(option->keyword) && option->val && *option->val) holdsPassword = true;
  }
  PQconninfoFree(options);
  if (holdsPassword) return kUriPasswordRefusal;
  return std::nullopt;
}

std::unique_ptr<SqlDatabase> openPostgresDatabase(const std::string& uri, const std::string& shownAs) {
  return std::make_unique<PostgresDatabase>(uri, shownAs);
}

}  // namespace torvix::logbook
