/*
 * Answers whether a page may call a facility operation by looking it up in a fixed table that
 * holds only window "main"'s grant. Any other window, unknown facility or unlisted operation is
 * refused.
 */
#include "shell/permissions.hpp"

#include <algorithm>
#include <array>
#include <vector>
#include <utility>

namespace torvane {

namespace {

// One facility and the operation names allowed on it; the views point at string literals, so they
// never dangle.
struct Grant {
  std::string_view facility;
  std::vector<std::string_view> operations;
};

// The file-system facility is deliberately absent: the page never calls it and it would open
// every file of the user to the page.
const std::array<Grant, 9> kMainWindowGrant = {{
    {"app", {"version", "name", "identifier", "bundle_type", "supports_multiple_windows", "listen", "unlisten"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"window", {"inner_position", "outer_position", "inner_size", "outer_size", "scale_factor", "is_maximized",
                "is_minimized", "is_fullscreen", "is_focused", "is_visible", "title", "theme", "current_monitor",
                "primary_monitor", "available_monitors", "internal_toggle_maximize"}},
    {"deep-link", {"get_current"}},
    {"dialog", {"message", "open", "save"}},
    {"process", {"restart"}},
    {"shell", {"open"}},
    {"store", {"load", "reload", "get", "set", "has", "delete", "clear", "reset", "keys", "values", "entries",
               "length", "save", "get_store"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
}};

}  // namespace

bool facility_permitted(std::string_view window, std::string_view facility, std::string_view operation) {
  // Only "main" has a grant; every other window is refused before the table is read.
  if (window != "main") return false;
  for (const Grant& g : kMainWindowGrant) {
    // The first entry whose facility matches decides the answer, by exact, case-sensitive
    // comparison of the operation names.
    if (g.facility != facility) continue;
    return std::find(g.operations.begin(), g.operations.end(), operation) != g.operations.end();
  }
  return false;
}

}  // namespace torvane
