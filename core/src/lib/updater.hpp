// Self-update: the check against the update server, download, signature check and install.
//
// Check: GET <endpoint> with {{target}} = "linux", {{arch}} = "x86_64", {{current_version}} =
// the running version and {{bundle_type}} = the installer kind (their percent-encoded forms
// too). 204: no update. A success carries {"version", "notes", "pub_date"} and either
// "platforms": {"linux-x86_64": {"url", "signature"}, ...} (a "linux-x86_64-<kind>" entry wins
// when the kind is known) or "url" and "signature" at the top. There is an update when "version"
// is a higher semantic version than the running one.
//
// Install: the package is the new program file itself (an AppImage, or the plain executable).
// It is downloaded into memory and its minisign signature checked against the built-in public
// key before anything is written; then it replaces the running file atomically (the AppImage
// named by $APPIMAGE, else our own executable) when that folder is writable, else it is handed
// to the configured installer program as its one argument.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/result.hpp"

namespace torvane {

inline constexpr std::string_view kUpdateTarget = "linux";
inline constexpr std::string_view kUpdateArch = "x86_64";

// "appimage" when running from an AppImage, else unknown.
std::optional<std::string> installer_kind();

// -1, 0 or 1 as a is lower, equal or higher than b; nullopt when either is no semantic version.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

// The endpoint with its placeholders filled in.
std::string fill_update_endpoint(std::string endpoint, std::string_view current_version);

struct UpdateSettings {
  std::string endpoint;
  std::string public_key;
  std::string installer;        // program that installs a package it is given; empty: none
  std::string current_version;
  std::string install_target;   // file to replace; empty: the AppImage or our own executable
  static UpdateSettings built_in();
};

struct UpdateInfo {
  std::string version;
  std::string notes;
  std::string date;
  std::string url;
  std::string signature;
};

class UpdaterFacility {
 public:
  UpdaterFacility();
  explicit UpdaterFacility(UpdateSettings settings);

  // check {timeout (ms)} → {version, currentVersion, notes, date} or null; download;
  // install; download_and_install.
  Result<nlohmann::json> call(std::string_view operation, const nlohmann::json& args);

  Result<std::optional<UpdateInfo>> check(long timeout_ms);
  Result<Unit> download();
  Result<Unit> install();

 private:
  UpdateSettings settings_;
  std::mutex mutex_;
  std::optional<UpdateInfo> found_;
  std::optional<std::string> verified_;  // downloaded bytes whose signature matched
};

}  // namespace torvane
