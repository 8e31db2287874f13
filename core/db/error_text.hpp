// Library errors as the texts that reject a command. SQLite's own messages come from
// db/sqlite.hpp (sqlite_error_text); file-system errors from src/lib/fs_error.hpp.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "db/sqlite.hpp"

namespace torvane::db {

// The JSON library's message without its internal tag; a parse error keeps its position.
std::string json_error_text(const nlohmann::json::exception& e);

}  // namespace torvane::db
