// How a command body uses the database (one connection per command):
//
//   Result<std::string> get_decks(App& app) {
//     auto db = db::open(app);                       // db_path + Connection::open
//     if (!db) return std::move(db).take_error();
//     return db->list_json<Deck>("ORDER BY created_at ASC");   // SELECT <Deck columns> FROM decks ...
//   }                                                // the connection closes here, on every path
//
// The steps are always open -> statements (bound parameters only: ?1, ?2, ...) -> map rows
// to records (records.hpp) -> write JSON (json_writer.hpp) -> close. Errors are already the
// texts the page sees, so a body hands them on with `return std::move(r).take_error();`.
// Statements run in autocommit mode; only a body that needs all-or-nothing opens a
// Transaction with db->begin().
#pragma once

#include <filesystem>
#include <string>

#include "bridge/result.hpp"
#include "db/error_text.hpp"
#include "db/json_writer.hpp"
#include "db/records.hpp"
#include "db/sqlite.hpp"

namespace torvane {
class App;
}

namespace torvane::db {

// The database file: the application-data folder joined with "torvane.db". Creates nothing.
Result<std::filesystem::path> db_path(const App& app);

// db_path, then a connection with the program's settings.
Result<Connection> open(const App& app);

// The current UTC time as RFC 3339 with nine fraction digits and "+00:00"
// ("2025-03-01T09:30:00.123456789+00:00"); texts of this form sort in time order.
std::string now();

// A random UUID version 4, lower case, hyphenated (36 characters).
std::string new_id();

}  // namespace torvane::db
