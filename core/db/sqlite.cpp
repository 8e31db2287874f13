/*
 * Wraps the SQLite C API in three owners: Connection holds the database handle, Statement a
 * prepared statement, and Transaction a started transaction that rolls back unless it is
 * committed. Connection::prepare yields a Statement that is bound, stepped and read through Row.
 * Row's getters check each column's storage class and report a mismatch as an Error naming the
 * column, rather than converting. Errors carry SQLite's message for the connection.
 */
#include "db/sqlite.hpp"

#include <string>

#include "db/utf8.hpp"

namespace torvane::db {

// sqlite3_errmsg needs a handle; with none, the out-of-memory text is used.
std::string sqlite_error_text(sqlite3* db) {
  if (db == nullptr) return sqlite3_errstr(SQLITE_NOMEM);
  return sqlite3_errmsg(db);
}

std::string sqlite_error_text(int code) { return sqlite3_errstr(code); }

// ---- Row ----------------------------------------------------------------------------------

namespace {

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_NULL: return "Null";
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    default: return "Blob";
  }
}

}  // namespace

int Row::column_count() const { return sqlite3_column_count(stmt_); }

int Row::type(int i) const { return sqlite3_column_type(stmt_, i); }

std::string_view Row::name(int i) const {
  const char* n = sqlite3_column_name(stmt_, i);
  return n == nullptr ? std::string_view{} : std::string_view(n);
}

// Builds a message such as "Invalid column type Null at index: 2, name: page".
Error Row::invalid_type(int i) const {
  std::string msg = "Invalid column type ";
  msg += storage_class_name(type(i));
  msg += " at index: ";
  msg += std::to_string(i);
  msg += ", name: ";
  msg += name(i);
  return Error{std::move(msg)};
}

// The pointer is fetched before the byte count, as SQLite requires for the count to match the
// converted text. The view lasts only until the next step, reset or finalize.
std::string_view Row::text_view(int i) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
  const int n = sqlite3_column_bytes(stmt_, i);
  if (p == nullptr) return {};
  return {p, static_cast<std::size_t>(n)};
}

std::span<const std::uint8_t> Row::blob_view(int i) const {
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, i));
  const int n = sqlite3_column_bytes(stmt_, i);
  if (p == nullptr) return {};
  return {p, static_cast<std::size_t>(n)};
}

// Only TEXT passes. An INTEGER or BLOB is an error rather than being converted, and text failing
// the UTF-8 check is rejected.
Result<std::string> Row::text(int i) const {
  if (type(i) != SQLITE_TEXT) return invalid_type(i);
  const std::string_view v = text_view(i);
  if (auto fault = utf8_fault(v)) {
    return Error{"Conversion error from type Text at index: " + std::to_string(i) + ", " + *fault};
  }
  return std::string(v);
}

Result<std::optional<std::string>> Row::opt_text(int i) const {
  if (type(i) == SQLITE_NULL) return std::optional<std::string>{};
  auto t = text(i);
  if (!t) return std::move(t).take_error();
  return std::optional<std::string>{std::move(*t)};
}

Result<std::int64_t> Row::integer(int i) const {
  if (type(i) != SQLITE_INTEGER) return invalid_type(i);
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i));
}

Result<std::optional<std::int64_t>> Row::opt_integer(int i) const {
  if (type(i) == SQLITE_NULL) return std::optional<std::int64_t>{};
  auto v = integer(i);
  if (!v) return std::move(v).take_error();
  return std::optional<std::int64_t>{*v};
}

// An INTEGER widens to double, so 14 reads as 14.0. TEXT, BLOB and NULL are errors.
Result<double> Row::real(int i) const {
  const int t = type(i);
  if (t == SQLITE_FLOAT) return sqlite3_column_double(stmt_, i);
  if (t == SQLITE_INTEGER) return static_cast<double>(sqlite3_column_int64(stmt_, i));
  return invalid_type(i);
}

Result<std::optional<double>> Row::opt_real(int i) const {
  if (type(i) == SQLITE_NULL) return std::optional<double>{};
  auto v = real(i);
  if (!v) return std::move(v).take_error();
  return std::optional<double>{*v};
}

// Any non-zero integer is true, so 2 reads as true.
Result<bool> Row::flag(int i) const {
  if (type(i) != SQLITE_INTEGER) return invalid_type(i);
  return sqlite3_column_int64(stmt_, i) != 0;
}

// NULL gives an empty vector; TEXT is an error rather than its bytes.
Result<std::vector<std::uint8_t>> Row::blob_or_empty(int i) const {
  const int t = type(i);
  if (t == SQLITE_NULL) return std::vector<std::uint8_t>{};
  if (t != SQLITE_BLOB) return invalid_type(i);
  auto v = blob_view(i);
  return std::vector<std::uint8_t>(v.begin(), v.end());
}

// ---- Statement ------------------------------------------------------------------------------

Statement& Statement::operator=(Statement&& other) noexcept {
  // Finalizes the statement already held before taking the other's, and leaves the source empty so
  // its destructor does nothing.
  if (this != &other) {
    if (stmt_ != nullptr) sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

namespace {
Result<Unit> bound(sqlite3* db, int rc) {
  if (rc == SQLITE_OK) return Unit{};
  return Error{sqlite_error_text(db)};
}
}  // namespace

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end right after the call.
Result<Unit> Statement::bind(int index, std::string_view value) {
  return bound(db_, sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Result<Unit> Statement::bind(int index, std::int64_t value) {
  return bound(db_, sqlite3_bind_int64(stmt_, index, value));
}

Result<Unit> Statement::bind(int index, double value) { return bound(db_, sqlite3_bind_double(stmt_, index, value)); }

Result<Unit> Statement::bind(int index, Blob value) {
  // A zero-length blob still binds as a BLOB, not as NULL.
  static const std::uint8_t kEmpty = 0;
  const void* p = value.bytes.empty() ? &kEmpty : value.bytes.data();
  return bound(db_, sqlite3_bind_blob64(stmt_, index, p, value.bytes.size(), SQLITE_TRANSIENT));
}

Result<Unit> Statement::bind(int index, Null) { return bound(db_, sqlite3_bind_null(stmt_, index)); }

// SQLITE_ROW gives true, SQLITE_DONE gives false, and any other code is an error with the
// connection's message.
Result<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return Error{sqlite_error_text(db_)};
}

// Steps until done and drops any rows, for statements run only for their effect.
Result<Unit> Statement::run() {
  for (;;) {
    auto has = step();
    if (!has) return std::move(has).take_error();
    if (!*has) return Unit{};
  }
}

// Bindings are cleared too, so a reused statement needs every parameter bound again.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

// ---- Connection -----------------------------------------------------------------------------

Result<Connection> Connection::open(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  // NOMUTEX leaves out SQLite's own locking, so the connection must not be used from two threads
  // at once.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const std::string name = path.string();
  const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  Connection conn(db);  // closes the handle on every path below, even a failed open
  if (rc != SQLITE_OK) {
    std::string msg = db != nullptr ? sqlite_error_text(db) : sqlite_error_text(rc);
    // SQLite's text alone does not say which file; the page should see the path.
    if ((rc & 0xff) == SQLITE_CANTOPEN) msg += ": " + name;
    return Error{std::move(msg)};
  }
  // The busy timeout waits up to 5000 ms for another connection's lock before failing. Foreign
  // keys are off by default in SQLite, so each connection switches them on here.
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  if (auto fk = conn.set_foreign_keys(true); !fk) return std::move(fk).take_error();
  return conn;
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Connection::~Connection() {
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // Only the first statement in sql is compiled; text after it is ignored.
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    if (stmt != nullptr) sqlite3_finalize(stmt);
    return Error{sqlite_error_text(db_)};
  }
  // SQLite reports success with no statement when the text holds only blanks or comments.
  if (stmt == nullptr) return Error{"SQL statement is empty"};
  return Statement(db_, stmt);
}

Result<Unit> Connection::execute_batch(std::string_view sql) {
  const char* tail = sql.data();
  const char* end = sql.data() + sql.size();
  // Each statement is prepared from the remaining tail and run before the next one is prepared, so
  // later statements see the tables made by earlier ones. No transaction wraps the loop, so after
  // a failure the statements already run stay applied.
  while (tail < end) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &raw, &tail);
    if (rc != SQLITE_OK) {
      if (raw != nullptr) sqlite3_finalize(raw);
      return Error{sqlite_error_text(db_)};
    }
    if (raw == nullptr) break;  // only blanks or comments were left
    Statement st(db_, raw);
    if (auto r = st.run(); !r) return r;
  }
  return Unit{};
}

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

Result<Transaction> Connection::begin() {
  // DEFERRED takes no lock until the first read or write. The Transaction keeps a pointer to this
  // Connection, which must outlive it.
  if (auto r = execute("BEGIN DEFERRED"); !r) return std::move(r).take_error();
  return Transaction(this);
}

Result<Unit> Connection::set_foreign_keys(bool on) {
  int now = -1;
  // The setting reported back is compared with the request, so a switch that SQLite did not apply
  // becomes an error.
  const int rc = sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_FKEY, on ? 1 : 0, &now);
  if (rc != SQLITE_OK) return Error{sqlite_error_text(db_)};
  if (now != (on ? 1 : 0)) return Error{"foreign key enforcement could not be switched"};
  return Unit{};
}

bool Connection::foreign_keys() const {
  int now = 0;
  // -1 reads the current setting without changing it.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_FKEY, -1, &now);
  return now == 1;
}

// ---- Transaction ----------------------------------------------------------------------------

Result<Unit> Transaction::commit() {
  // Clearing conn_ after a successful COMMIT makes the destructor's rollback a no-op. A failed
  // COMMIT rolls back, so the transaction is over either way.
  if (conn_ == nullptr) return Error{"cannot commit - no transaction is active"};
  auto r = conn_->execute("COMMIT");
  if (!r) {
    rollback();
    return r;
  }
  conn_ = nullptr;
  return Unit{};
}

void Transaction::rollback() {
  if (conn_ == nullptr) return;
  // A failed statement may already have ended the transaction; then there is nothing to undo.
  if (sqlite3_get_autocommit(conn_->handle()) == 0) (void)conn_->execute("ROLLBACK");
  conn_ = nullptr;
}

// A Transaction left without a commit, as on an early return after a failed statement, is rolled
// back here.
Transaction::~Transaction() { rollback(); }

}  // namespace torvane::db
