// Settings: one named text value at a time.
#include "bridge/bodies.hpp"
#include "db/db.hpp"
#include "db/settings.hpp"
#include "src/lib/app.hpp"

namespace torvane::commands {

// Opens the database on each call and reads through db::read_setting, passing app.secrets(); the
// base App returns null there.
Result<std::string> get_setting(App& app, std::string key) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  return db::read_setting(*db, key, app.secrets());
}

// Writes through db::write_setting with the same secrets() source as get_setting.
Result<Unit> set_setting(App& app, std::string key, std::string value) {
  auto db = db::open(app);
  if (!db) return std::move(db).take_error();
  return db::write_setting(*db, key, value, app.secrets());
}

}  // namespace torvane::commands
