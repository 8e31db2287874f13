/*
 * Reads and writes settings rows by key. The AI provider key is handled apart from the others:
 * write_setting seals it when a SecretProtector is given, read_setting opens a sealed value and
 * returns a plain one unchanged, and seal_plain_api_key converts a plain stored key in place.
 */
#include "db/settings.hpp"

#include "src/lib/secrets.hpp"

namespace torvane::db {

namespace {
constexpr std::string_view kSelect = "SELECT value FROM settings WHERE key = ?1";
}

Result<std::string> read_setting(Connection& conn, std::string_view key, SecretProtector* secrets) {
  auto st = conn.prepare(kSelect);
  if (!st) return std::move(st).take_error();
  if (auto b = st->bind(1, key); !b) return std::move(b).take_error();
  auto has = st->step();
  if (!has) return std::move(has).take_error();
  if (!*has) return std::string();
  const Row row = st->row();
  if (row.is_null(0)) return std::string();
  auto value = row.text(0);
  if (!value) return std::move(value).take_error();
  // Other settings, and an empty key, come back as stored without touching the protector.
  if (key != kApiKeySetting || value->empty()) return value;

  const bool sealed = secrets != nullptr && secrets->is_sealed(*value);
  // A plain value of an earlier file, or one written while no protector was at hand.
  if (!sealed) return value;
  auto plain = secrets->open(*value);
  // Answering "" here would let the next save overwrite the stored key unnoticed.
  if (!plain) return Error{"the saved AI provider key cannot be unlocked: " + plain.error()};
  return plain;
}

Result<Unit> write_setting(Connection& conn, std::string_view key, std::string_view value, SecretProtector* secrets) {
  constexpr std::string_view kUpsert = "INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)";
  // An empty key is stored as is, so clearing the key writes an empty value that reads back empty.
  if (key == kApiKeySetting && !value.empty() && secrets != nullptr) {
    auto sealed = secrets->seal(value);
    if (!sealed) return std::move(sealed).take_error();
    return conn.execute(kUpsert, key, *sealed);
  }
  return conn.execute(kUpsert, key, value);
}

Result<Unit> seal_plain_api_key(Connection& conn, SecretProtector* secrets) {
  if (secrets == nullptr) return Unit{};
  auto stored = conn.query_text(kSelect, kApiKeySetting);
  if (!stored) return std::move(stored).take_error();
  // Nothing to do for a missing row, an empty value or a key that is already sealed.
  if (!*stored || (*stored)->empty() || secrets->is_sealed(**stored)) return Unit{};
  auto sealed = secrets->seal(**stored);
  if (!sealed) return std::move(sealed).take_error();
  // The value = ?3 guard turns the update into a no-op if the row changed between the read and
  // this write.
  return conn.execute("UPDATE settings SET value = ?1 WHERE key = ?2 AND value = ?3", *sealed, kApiKeySetting,
                      **stored);
}

}  // namespace torvane::db
