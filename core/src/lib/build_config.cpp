/*
 * Resolves each build setting when it is called. An environment variable of the setting's name
 * wins whenever it is set, even to an empty text; otherwise the macro supplied by the build is
 * used, which is empty by default for everything except the service base.
 */
#include "src/lib/build_config.hpp"

#include <cstdlib>

#ifndef TORVANE_SERVICE_BASE_URL
#define TORVANE_SERVICE_BASE_URL "https://api.torvane.app/api"
#endif
#ifndef TORVANE_UPDATE_ENDPOINT
#define TORVANE_UPDATE_ENDPOINT ""
#endif
#ifndef TORVANE_UPDATE_PUBKEY
#define TORVANE_UPDATE_PUBKEY ""
#endif
#ifndef TORVANE_UPDATE_INSTALLER
#define TORVANE_UPDATE_INSTALLER ""
#endif
#ifndef TORVANE_SENTRY_DSN
#define TORVANE_SENTRY_DSN ""
#endif

namespace torvane::build_config {

namespace {
std::string value(const char* env, const char* built_in) {
  const char* v = std::getenv(env);
  return v != nullptr ? std::string(v) : std::string(built_in);
}
}  // namespace

std::string service_base_url() { return value("TORVANE_SERVICE_BASE_URL", TORVANE_SERVICE_BASE_URL); }

std::string update_endpoint() {
  std::string e = value("TORVANE_UPDATE_ENDPOINT", TORVANE_UPDATE_ENDPOINT);
  // An empty endpoint, from either source, is derived from the service base. Trailing slashes are
  // stripped first so that a base ending in "/api/" still gives ".../api/update/{{target}}/...".
  // The placeholders are left for the caller to fill.
  if (!e.empty()) return e;
  std::string base = service_base_url();
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/update/{{target}}/{{arch}}/{{current_version}}";
}

std::string update_public_key() { return value("TORVANE_UPDATE_PUBKEY", TORVANE_UPDATE_PUBKEY); }
std::string update_installer() { return value("TORVANE_UPDATE_INSTALLER", TORVANE_UPDATE_INSTALLER); }
std::string sentry_dsn() { return value("TORVANE_SENTRY_DSN", TORVANE_SENTRY_DSN); }

}  // namespace torvane::build_config
