/*
 * Finds, downloads and installs newer releases of the program. check asks the update endpoint,
 * keeps a newer release in found_ and clears verified_. download needs found_ and stores the
 * package bytes in verified_ only after the minisign signature matches the built-in key. install
 * takes those bytes and replaces the executable, or hands them to a configured installer. The
 * calls must come in the order check, download, install, and call maps operation names onto them.
 * mutex_ guards only found_ and verified_; network and file work run outside it.
 */
#include "src/lib/updater.hpp"

#include <glib.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "src/lib/build_config.hpp"
#include "src/lib/config.hpp"
#include "src/lib/http_client.hpp"
#include "src/lib/kv_store.hpp"
#include "src/lib/minisign.hpp"
#include "src/lib/self_exe.hpp"

namespace torvane {

namespace {

using nlohmann::json;

// core holds the three release numbers; pre holds the dot-separated pre-release identifiers and is
// empty for a release.
struct SemVer {
  std::vector<unsigned long long> core;
  std::vector<std::string> pre;
};

bool all_digits(std::string_view s) {
  // An empty string is not numeric, so empty version parts are refused.
  if (s.empty()) return false;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Empty pieces are kept: "1..3" gives "1", "", "3", and an empty input gives one empty piece,
// which the parser rejects.
std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    auto end = s.find(sep, start);
    parts.emplace_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// A leading v or V and build metadata after '+' are ignored. Example: "v2.0.1-rc.3+abc" gives core
// 2,0,1 and pre "rc","3". The core needs exactly three all-digit parts of at most 18 digits each,
// so stoull cannot overflow.
std::optional<SemVer> parse_semver(std::string_view v) {
  if (!v.empty() && (v.front() == 'v' || v.front() == 'V')) v.remove_prefix(1);
  if (auto plus = v.find('+'); plus != std::string_view::npos) v = v.substr(0, plus);
  SemVer out;
  std::string_view core = v;
  if (auto dash = v.find('-'); dash != std::string_view::npos) {
    core = v.substr(0, dash);
    out.pre = split(v.substr(dash + 1), '.');
    for (const auto& p : out.pre) {
      if (p.empty()) return std::nullopt;
    }
  }
  auto parts = split(core, '.');
  if (parts.size() != 3) return std::nullopt;
  for (const auto& p : parts) {
    if (!all_digits(p) || p.size() > 18) return std::nullopt;
    out.core.push_back(std::stoull(p));
  }
  return out;
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a value that contains the placeholder is not
  // expanded again.
  for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) {
    s.replace(pos, from.size(), to);
  }
  return s;
}

// Replaces "{{name}}" and its percent-encoded form, whatever the case of the hex digits.
std::string fill(std::string s, std::string_view name, std::string_view value) {
  s = replace_all(std::move(s), "{{" + std::string(name) + "}}", value);
  for (const char* open : {"%7B%7B", "%7b%7b"}) {
    for (const char* close : {"%7D%7D", "%7d%7d"}) {
      s = replace_all(std::move(s), std::string(open) + std::string(name) + close, value);
    }
  }
  return s;
}

// A key that is missing or holds a value that is not a string counts as absent.
std::optional<std::string> text(const json& o, const char* key) {
  if (!o.is_object() || !o.contains(key) || !o[key].is_string()) return std::nullopt;
  return o[key].get<std::string>();
}

}  // namespace

// Only an AppImage run with an absolute APPIMAGE path is recognised; otherwise bundle_type is
// filled with an empty string.
std::optional<std::string> installer_kind() {
  const char* appimage = std::getenv("APPIMAGE");
  if (appimage != nullptr && appimage[0] == '/') return std::string("appimage");
  return std::nullopt;
}

// Answers -1, 0 or 1 for a against b, and nullopt when either side does not parse.
std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  auto x = parse_semver(a);
  auto y = parse_semver(b);
  if (!x || !y) return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i) {
    if (x->core[i] != y->core[i]) return x->core[i] < y->core[i] ? -1 : 1;
  }
  // A pre-release sorts before its release.
  if (x->pre.empty() || y->pre.empty()) {
    if (x->pre.empty() == y->pre.empty()) return 0;
    return x->pre.empty() ? 1 : -1;
  }
  // Example: "1.0.0-alpha.10" against "1.0.0-alpha.9": "alpha" matches, both next identifiers are
  // numeric, and the longer "10" is larger, giving 1. A numeric identifier sorts before an
  // alphanumeric one; two alphanumeric identifiers compare by bytes.
  for (std::size_t i = 0; i < x->pre.size() && i < y->pre.size(); ++i) {
    const auto& p = x->pre[i];
    const auto& q = y->pre[i];
    if (p == q) continue;
    const bool pn = all_digits(p), qn = all_digits(q);
    if (pn && qn) {
      if (p.size() != q.size()) return p.size() < q.size() ? -1 : 1;
      return p < q ? -1 : 1;
    }
    if (pn != qn) return pn ? -1 : 1;
    return p < q ? -1 : 1;
  }
  // When all shared identifiers match, the shorter list sorts first: "1.0.0-rc" comes before
  // "1.0.0-rc.1".
  if (x->pre.size() == y->pre.size()) return 0;
  return x->pre.size() < y->pre.size() ? -1 : 1;
}

std::string fill_update_endpoint(std::string endpoint, std::string_view current_version) {
  endpoint = fill(std::move(endpoint), "current_version", current_version);
  endpoint = fill(std::move(endpoint), "target", kUpdateTarget);
  endpoint = fill(std::move(endpoint), "arch", kUpdateArch);
  return fill(std::move(endpoint), "bundle_type", installer_kind().value_or(""));
}

UpdateSettings UpdateSettings::built_in() {
  UpdateSettings s;
  s.endpoint = build_config::update_endpoint();
  s.public_key = build_config::update_public_key();
  s.installer = build_config::update_installer();
  s.current_version = std::string(config::kVersion);
  return s;
}

UpdaterFacility::UpdaterFacility() : UpdaterFacility(UpdateSettings::built_in()) {}
UpdaterFacility::UpdaterFacility(UpdateSettings settings) : settings_(std::move(settings)) {}

Result<std::optional<UpdateInfo>> UpdaterFacility::check(long timeout_ms) {
  if (settings_.public_key.empty()) return Error{"updates are not configured: no update public key is built in"};
  const std::string url = fill_update_endpoint(settings_.endpoint, settings_.current_version);
  if (!is_https_or_loopback(url)) return Error{"the update endpoint is not an https address: " + url};
  HttpRequest req;
  req.url = url;
  // A timeout of zero or less falls back to 10 s, which also limits connecting.
  req.timeout_ms = timeout_ms > 0 ? timeout_ms : 10000;
  req.connect_timeout_ms = req.timeout_ms;
  req.headers = {{"Accept", "application/json"}};
  auto res = http_request(req);
  if (!res) return std::move(res).take_error();
  // Status 204 means there is no update.
  if (res->status == 204) return std::optional<UpdateInfo>();
  if (res->status < 200 || res->status > 299) {
    return Error{"the update server answered with status " + std::to_string(res->status)};
  }
  const json body = json::parse(res->body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return Error{"the update server's answer is not release JSON"};
  auto version = text(body, "version");
  if (!version) return Error{"the update server's answer has no `version`"};
  const auto order = compare_versions(*version, settings_.current_version);
  if (!order) return Error{"the update server's `version` is not a version: " + *version};

  UpdateInfo info;
  info.version = *version;
  // Only the stored version loses its leading v; the comparison already ignored it.
  if (!version->empty() && (version->front() == 'v' || version->front() == 'V')) info.version.erase(0, 1);
  info.notes = text(body, "notes").value_or("");
  info.date = text(body, "pub_date").value_or("");
  const std::string platform = std::string(kUpdateTarget) + "-" + std::string(kUpdateArch);
  if (body.contains("platforms")) {
    const json& platforms = body["platforms"];
    const json* entry = nullptr;
    // An AppImage prefers the "target-arch-appimage" entry and falls back to "target-arch".
    // Without "platforms", the top-level url and signature are used.
    if (auto kind = installer_kind(); kind && platforms.is_object() && platforms.contains(platform + "-" + *kind)) {
      entry = &platforms[platform + "-" + *kind];
    } else if (platforms.is_object() && platforms.contains(platform)) {
      entry = &platforms[platform];
    }
    if (entry == nullptr) return Error{"the update has no package for " + platform};
    auto u = text(*entry, "url");
    auto s = text(*entry, "signature");
    if (!u || !s) return Error{"the update's " + platform + " entry lacks `url` or `signature`"};
    info.url = *u;
    info.signature = *s;
  } else {
    auto u = text(body, "url");
    auto s = text(body, "signature");
    if (!u || !s) return Error{"the update server's answer lacks `url` or `signature`"};
    info.url = *u;
    info.signature = *s;
  }
  std::lock_guard lock(mutex_);
  // Every completed check drops downloaded bytes, so install never uses a package from an earlier
  // release found.
  verified_.reset();
  // A version equal to or older than the running one clears found_, so download refuses
  // afterwards.
  if (*order <= 0) {
    found_.reset();
    return std::optional<UpdateInfo>();
  }
  found_ = info;
  return std::optional<UpdateInfo>(info);
}

Result<Unit> UpdaterFacility::download() {
  std::optional<UpdateInfo> info;
  {
    std::lock_guard lock(mutex_);
    info = found_;
  }
  if (!info) return Error{"no update was found to download"};
  if (!is_https_or_loopback(info->url)) return Error{"the update package is not at an https address: " + info->url};
  HttpRequest req;
  req.url = info->url;
  // Packages over 1 GiB are refused, and a transfer that stays too slow for 60 s is aborted.
  req.max_bytes = std::size_t{1} << 30;
  req.low_speed_seconds = 60;
  auto res = http_request(req);
  if (!res) return std::move(res).take_error();
  if (res->status < 200 || res->status > 299) {
    return Error{"downloading the update failed with status " + std::to_string(res->status)};
  }
  if (auto ok = verify_minisign(res->body, info->signature, settings_.public_key); !ok) {
    return Error{"the update was refused: " + ok.error()};
  }
  std::lock_guard lock(mutex_);
  // Bytes are kept only after the signature check against the built-in public key has passed.
  verified_ = std::move(res->body);
  return Unit{};
}

Result<Unit> UpdaterFacility::install() {
  std::optional<std::string> bytes;
  {
    std::lock_guard lock(mutex_);
    // The bytes are moved out and cleared, so a package installs at most once; any later failure
    // needs a new download.
    bytes = std::move(verified_);
    verified_.reset();
  }
  if (!bytes) return Error{"no verified update is ready to install"};
  // Only a file that starts with the ELF signature is accepted.
  if (bytes->size() < 4 || bytes->compare(0, 4, "\x7f" "ELF") != 0) {
    return Error{"unknown package kind: the update is not a Linux program file; nothing was installed"};
  }
  std::string target = settings_.install_target;
  // The target is install_target if set, else an absolute APPIMAGE path, else the executable path
  // saved at start.
  if (target.empty()) {
    const char* appimage = std::getenv("APPIMAGE");
    target = appimage != nullptr && appimage[0] == '/' ? appimage : self_executable();
  }
  if (target.empty()) return Error{"cannot find the program file to replace"};
  std::error_code ec;
  // canonical follows symlinks so the real file is replaced; if it fails, the path is used as
  // given.
  const auto real = std::filesystem::canonical(target, ec);
  const std::filesystem::path file = ec ? std::filesystem::path(target) : real;
  // When the program's folder is writable, the file is replaced directly with mode 0755 and no
  // installer is needed.
  if (::access(file.parent_path().c_str(), W_OK) == 0) {
    return write_file_atomically(file, *bytes, 0755);
  }
  if (settings_.installer.empty()) {
    return Error{"cannot install the update: " + file.string() + " is not writable and no installer is configured"};
  }
  // The package is staged with mode 0700 under its own file name in a fresh temporary folder.
  std::string dir_tmpl = (std::filesystem::temp_directory_path() / "torvane-update-XXXXXX").string();
  if (::mkdtemp(dir_tmpl.data()) == nullptr) return Error{"cannot stage the update"};
  const auto staged = std::filesystem::path(dir_tmpl) / file.filename();
  auto written = write_file_atomically(staged, *bytes, 0700);
  if (!written) return written;
  // The installer, looked up on PATH, gets the staged path as its only argument, and the call
  // waits for it to finish.
  std::vector<char*> argv = {settings_.installer.data(), const_cast<char*>(staged.c_str()), nullptr};
  gint status = 0;
  GError* err = nullptr;
  const gboolean ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                                    nullptr, &status, &err);
  // The staging folder is removed whatever the installer's outcome.
  std::filesystem::remove_all(dir_tmpl, ec);
  if (!ran) {
    std::string t = err != nullptr ? err->message : "cannot run the installer";
    if (err != nullptr) g_error_free(err);
    return Error{"cannot run the update installer: " + t};
  }
  // A non-zero exit or a kill by signal counts as failure.
  if (!g_spawn_check_wait_status(status, nullptr)) return Error{"the update installer failed"};
  return Unit{};
}

Result<json> UpdaterFacility::call(std::string_view op, const json& args) {
  if (op == "check") {
    long timeout = 10000;
    if (args.is_object() && args.contains("timeout") && args["timeout"].is_number()) {
      // A numeric "timeout" argument is truncated to whole milliseconds.
      timeout = static_cast<long>(args["timeout"].get<double>());
    }
    auto found = check(timeout);
    if (!found) return std::move(found).take_error();
    // JSON null means no update; notes and date become null when empty.
    if (!*found) return json();
    const UpdateInfo& u = **found;
    return json{{"version", u.version},
                {"currentVersion", settings_.current_version},
                {"notes", u.notes.empty() ? json() : json(u.notes)},
                {"date", u.date.empty() ? json() : json(u.date)}};
  }
  // "download_and_install" runs the download, then falls through into the install block below.
  if (op == "download" || op == "download_and_install") {
    if (auto d = download(); !d) return std::move(d).take_error();
    if (op == "download") return json();
  }
  if (op == "install" || op == "download_and_install") {
    if (auto i = install(); !i) return std::move(i).take_error();
    return json();
  }
  return Error{"unknown updater operation " + std::string(op)};
}

}  // namespace torvane
