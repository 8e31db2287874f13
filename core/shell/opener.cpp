/*
 * Decides which addresses may be handed to the system and opens them with GIO's default handler.
 * Only http, https, mailto and tel qualify.
 */
#include "shell/opener.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>

namespace torvane {

bool is_outside_link(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(uri.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme == "http" || scheme == "https") return uri.substr(colon + 1, 2) == "//" && uri.size() > colon + 3;
  // Something must follow the colon: "mailto:" alone is refused.
  return (scheme == "mailto" || scheme == "tel") && uri.size() > colon + 1;
}

Result<Unit> open_with_system(const std::string& uri) {
  if (!is_outside_link(uri)) return Error{"refusing to open " + uri + ": only http, https, mailto and tel addresses open"};
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    // A failed launch without a GError is reported as "no handler".
    std::string text = error ? error->message : "no handler";
    if (error) g_error_free(error);
    return Error{text};
  }
  return Unit{};
}

}  // namespace torvane
