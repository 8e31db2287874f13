// The key-value store facility: JSON object files in the application-data folder, addressed by
// bare file name ("auth.json"), held in memory once loaded and written only on save, atomically
// (temporary file, then rename) with mode 0600.
//
// Values of protected keys (the session of auth.json) are sealed with the user's data
// protection on disk and plain in memory, so neither token ever stands in the file in the clear;
// a plain value of an older file is read as it is and sealed at the next save.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/result.hpp"

namespace torvane {

class SecretProtector;

// Letters, digits, '.', '-', '_', ending ".json", no leading dot: nothing that can leave the folder.
bool valid_store_name(std::string_view name);

class KeyValueStores {
 public:
  using FolderFn = std::function<Result<std::filesystem::path>()>;
  KeyValueStores(FolderFn folder, SecretProtector* protector);

  // One operation of the facility: load, reload, get, set, has, delete, clear, reset, keys,
  // values, entries, length, save, get_store. `args` carries `path` (the file name) and, where the
  // operation needs them, `key` and `value`.
  Result<nlohmann::json> call(std::string_view operation, const nlohmann::json& args);

  // Keys whose values are sealed on disk, per file.
  static const std::map<std::string, std::set<std::string>, std::less<>>& protected_keys();

 private:
  struct File {
    nlohmann::json data = nlohmann::json::object();
    // Sealed values that could not be opened (their key is not available now): kept as they
    // are so a save never destroys them, and hidden until the key returns.
    nlohmann::json unopened = nlohmann::json::object();
  };
  Result<std::filesystem::path> file_path(std::string_view name);
  Result<File> read(std::string_view name);
  Result<Unit> write(std::string_view name, const File& file);
  Result<File*> loaded(std::string_view name);

  FolderFn folder_;
  SecretProtector* protector_;
  std::mutex mutex_;
  std::map<std::string, File, std::less<>> files_;
};

// Writes `bytes` to `path` through a temporary file in the same folder, synced, then renamed
// over it, so a crash leaves either the old or the new file. The file gets `mode`.
Result<Unit> write_file_atomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode);

}  // namespace torvane
