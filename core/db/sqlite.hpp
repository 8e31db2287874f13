// A thin RAII layer over SQLite's C API: one connection per command body, statements with
// bound parameters only, typed access to result rows. Every failure comes back as the
// Error text the page sees (SQLite's own message, "Query returned no rows", or the mapping
// texts of Row), so a body can hand it on unchanged.
#pragma once

#include <bit>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "bridge/result.hpp"

namespace torvane::db {

// A BLOB parameter (copied when bound).
struct Blob {
  std::span<const std::uint8_t> bytes;
};

// An embedding as stored: its 32-bit floats as consecutive little-endian bytes, no header.
inline Blob float_blob(std::span<const float> values) {
  static_assert(std::endian::native == std::endian::little, "embeddings are stored little-endian");
  return Blob{{reinterpret_cast<const std::uint8_t*>(values.data()), values.size_bytes()}};
}

// SQL NULL as a parameter.
struct Null {};
inline constexpr Null null{};

// The message of the connection's most recent failure, as SQLite words it.
std::string sqlite_error_text(sqlite3* db);
// The message for a result code when no connection is at hand.
std::string sqlite_error_text(int code);

class Statement;

// One row of a stepping statement. Valid until the statement steps again or goes away.
// The typed getters turn a value of the wrong storage class into the mapping-failure text
// "Invalid column type <Class> at index: <i>, name: <column>".
class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

  int column_count() const;
  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
  int type(int i) const;
  bool is_null(int i) const { return type(i) == SQLITE_NULL; }
  std::string_view name(int i) const;

  Result<std::string> text(int i) const;                 // TEXT with valid UTF-8
  Result<std::optional<std::string>> opt_text(int i) const;  // NULL or TEXT
  Result<std::int64_t> integer(int i) const;             // INTEGER only
  Result<std::optional<std::int64_t>> opt_integer(int i) const;
  Result<double> real(int i) const;                      // REAL, or INTEGER widened
  Result<std::optional<double>> opt_real(int i) const;
  Result<bool> flag(int i) const;                        // INTEGER: 0 false, anything else true
  Result<std::vector<std::uint8_t>> blob_or_empty(int i) const;  // BLOB bytes; NULL gives none

  // Raw views without checks, for callers that have tested type() themselves.
  std::string_view text_view(int i) const;
  std::span<const std::uint8_t> blob_view(int i) const;

  // The texts above, for mapping code of its own.
  Error invalid_type(int i) const;

 private:
  sqlite3_stmt* stmt_;
};

// A prepared statement. Parameters are numbered from 1 (?1, ?2, ...).
class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Statement(Statement&& other) noexcept { *this = std::move(other); }
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binding copies texts and blobs, so temporaries are fine.
  Result<Unit> bind(int index, std::string_view value);
  Result<Unit> bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Result<Unit> bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Result<Unit> bind(int index, std::int64_t value);
  // Any other integer type (int, std::size_t, ...); bool binds as 0 or 1.
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, std::int64_t>)
  Result<Unit> bind(int index, T value) {
    return bind(index, static_cast<std::int64_t>(value));
  }
  Result<Unit> bind(int index, double value);
  Result<Unit> bind(int index, float value) { return bind(index, static_cast<double>(value)); }
  Result<Unit> bind(int index, Blob value);
  Result<Unit> bind(int index, Null);
  Result<Unit> bind(int index, std::nullopt_t) { return bind(index, null); }
  template <class T>
  Result<Unit> bind(int index, const std::optional<T>& value) {
    if (!value) return bind(index, null);
    return bind(index, *value);
  }

  // Binds every argument in order to ?1, ?2, ...
  template <class... A>
  Result<Unit> bind_all(const A&... args) {
    int index = 0;
    Result<Unit> result = Unit{};
    ((result.ok() ? (void)(result = bind(++index, args)) : (void)0), ...);
    return result;
  }

  // Steps once: true with a row ready in row(), false when done.
  Result<bool> step();
  Row row() const { return Row(stmt_); }
  // Steps to the end, ignoring rows.
  Result<Unit> run();
  // Makes the statement ready to run again with new parameters.
  void reset();

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// Mapping function of a record: one result row to the record, or the mapping-failure text.
template <class Rec>
using RowMapper = Result<Rec> (*)(const Row&);

class Transaction;

// A connection opened read-write (created if missing, URI names allowed, no mutex of its
// own), with extended result codes, a 5 s busy wait and foreign keys enforced; closed when
// the object goes, on every path.
class Connection {
 public:
  static Result<Connection> open(const std::filesystem::path& path);

  Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  sqlite3* handle() const { return db_; }

  Result<Statement> prepare(std::string_view sql);

  // Runs one statement with its parameters to the end.
  template <class... A>
  Result<Unit> execute(std::string_view sql, const A&... args) {
    auto st = prepare(sql);
    if (!st) return std::move(st).take_error();
    if (auto b = st->bind_all(args...); !b) return b;
    return st->run();
  }

  // Runs several parameterless statements in order, stopping at the first failure.
  Result<Unit> execute_batch(std::string_view sql);

  // Rows changed by the most recent INSERT, UPDATE or DELETE.
  std::int64_t changes() const;

  // The first row of a query, mapped; "Query returned no rows" when there is none.
  template <class Rec, class... A>
  Result<Rec> query_one(std::string_view sql, RowMapper<Rec> map, const A&... args) {
    auto st = prepare(sql);
    if (!st) return std::move(st).take_error();
    if (auto b = st->bind_all(args...); !b) return std::move(b).take_error();
    auto has = st->step();
    if (!has) return std::move(has).take_error();
    if (!*has) return Error{"Query returned no rows"};
    return map(st->row());
  }

  // As query_one, but no row gives an empty optional.
  template <class Rec, class... A>
  Result<std::optional<Rec>> query_optional(std::string_view sql, RowMapper<Rec> map, const A&... args) {
    auto st = prepare(sql);
    if (!st) return std::move(st).take_error();
    if (auto b = st->bind_all(args...); !b) return std::move(b).take_error();
    auto has = st->step();
    if (!has) return std::move(has).take_error();
    if (!*has) return std::optional<Rec>{};
    auto rec = map(st->row());
    if (!rec) return std::move(rec).take_error();
    return std::optional<Rec>{std::move(*rec)};
  }

  // Every row that maps, in query order. A row that does not map is left out without a
  // report; a failure while stepping fails the whole list rather than answering part of it.
  template <class Rec, class... A>
  Result<std::vector<Rec>> query_list(std::string_view sql, RowMapper<Rec> map, const A&... args) {
    std::vector<Rec> out;
    auto r = for_each_row(sql, [&](const Row& row) {
      if (auto rec = map(row)) out.push_back(std::move(*rec));
    }, args...);
    if (!r) return std::move(r).take_error();
    return out;
  }

  // Calls fn(row) for every result row; the building block of the list helpers.
  template <class Fn, class... A>
  Result<Unit> for_each_row(std::string_view sql, Fn&& fn, const A&... args) {
    auto st = prepare(sql);
    if (!st) return std::move(st).take_error();
    if (auto b = st->bind_all(args...); !b) return b;
    for (;;) {
      auto has = st->step();
      if (!has) return std::move(has).take_error();
      if (!*has) return Unit{};
      fn(st->row());
    }
  }

  // A single value of the first row (text, integer, ...) without a record type.
  template <class... A>
  Result<std::optional<std::string>> query_text(std::string_view sql, const A&... args) {
    return query_value(sql, &Row::opt_text, args...);
  }
  template <class... A>
  Result<std::optional<std::int64_t>> query_int(std::string_view sql, const A&... args) {
    return query_value(sql, &Row::opt_integer, args...);
  }

  // BEGIN DEFERRED; the transaction rolls back when it goes without commit().
  Result<Transaction> begin();

  // Switches foreign-key enforcement for this connection (no PRAGMA involved).
  Result<Unit> set_foreign_keys(bool on);
  bool foreign_keys() const;

 private:
  explicit Connection(sqlite3* db) : db_(db) {}

  template <class V, class... A>
  Result<std::optional<V>> query_value(std::string_view sql, Result<std::optional<V>> (Row::*get)(int) const,
                                       const A&... args) {
    auto st = prepare(sql);
    if (!st) return std::move(st).take_error();
    if (auto b = st->bind_all(args...); !b) return std::move(b).take_error();
    auto has = st->step();
    if (!has) return std::move(has).take_error();
    if (!*has) return Error{"Query returned no rows"};
    return (st->row().*get)(0);
  }

  sqlite3* db_ = nullptr;
};

// "BEGIN DEFERRED" ... "COMMIT"; "ROLLBACK" if commit() was not reached.
class Transaction {
 public:
  Transaction(Transaction&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  Result<Unit> commit();
  // Rolls back now; also what the destructor does.
  void rollback();

 private:
  friend class Connection;
  explicit Transaction(Connection* conn) : conn_(conn) {}
  Connection* conn_;
};

}  // namespace torvane::db
