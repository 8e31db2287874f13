/*
 * Finds the per-user data folder from the environment and makes it what the default App answers.
 */
#include "src/lib/app.hpp"

#include <cstdlib>

#include "src/lib/config.hpp"

namespace torvane {

Result<std::filesystem::path> App::app_data_dir() const { return default_app_data_dir(); }

Result<std::filesystem::path> default_app_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
  // Only an absolute XDG_DATA_HOME counts. An unset, empty or relative one falls back to HOME,
  // which must itself be absolute, or the answer is "unknown path".
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return Error{"unknown path"};
    base = std::filesystem::path(home) / ".local" / "share";
  }
  return base / config::kIdentifier;
}

}  // namespace torvane
