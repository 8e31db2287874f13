// Settings rows: plain text values, except the AI provider's key, which is stored sealed by
// the App's SecretProtector and opened again on read.
#pragma once

#include <string>
#include <string_view>

#include "bridge/result.hpp"
#include "db/sqlite.hpp"

namespace torvane {
class SecretProtector;
}

namespace torvane::db {

inline constexpr std::string_view kApiKeySetting = "ai_api_key";

// The stored value ("" for a missing row or NULL); the key setting comes back in plain text.
Result<std::string> read_setting(Connection& conn, std::string_view key, SecretProtector* secrets);

// INSERT OR REPLACE; the key setting is sealed first. Without a protector (no secret store
// in this process) it is kept in the older plain form.
Result<Unit> write_setting(Connection& conn, std::string_view key, std::string_view value, SecretProtector* secrets);

// Seals a non-empty plain key left by an earlier release, in place.
Result<Unit> seal_plain_api_key(Connection& conn, SecretProtector* secrets);

}  // namespace torvane::db
