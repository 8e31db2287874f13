// Configuration fixed when the program is built (CMake cache variables), each overridable by an
// environment variable of the same name for tests and development. No secret is built in: the
// update key is a public key and the crash-report key a public project key.
#pragma once

#include <string>

namespace torvane::build_config {

// The maker's service, path "/api" (TORVANE_SERVICE_BASE_URL).
std::string service_base_url();
// The update check address with its {{target}}, {{arch}} and {{current_version}} placeholders
// (TORVANE_UPDATE_ENDPOINT; default: the service base followed by /update/...).
std::string update_endpoint();
// Base64 of the minisign public-key file whose secret key signs published updates; empty:
// updates are refused (TORVANE_UPDATE_PUBKEY).
std::string update_public_key();
// A program that installs a verified update package given as its one argument, used when the
// program's own file cannot be replaced in place; empty: none (TORVANE_UPDATE_INSTALLER).
std::string update_installer();
// The native crash-report client's project key; empty: SENTRY_DSN decides (TORVANE_SENTRY_DSN).
std::string sentry_dsn();

}  // namespace torvane::build_config
