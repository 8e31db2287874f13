/*
 * Backs the page's key-value store facility with JSON files. call holds the mutex, validates the
 * file name and dispatches the operation to a File cached in files_. The first access goes through
 * loaded and read: read parses the file and opens sealed values of protected keys through the
 * SecretProtector. write does the reverse, sealing those keys and saving through
 * write_file_atomically. Changes live only in memory until a "save" operation. A file that is not
 * a JSON object is renamed aside so that the store starts empty instead of failing each time.
 */
#include "src/lib/kv_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>

#include "src/lib/fs_error.hpp"
#include "src/lib/secrets.hpp"

namespace torvane {

namespace {

// Reads errno when called, so callers take the text before close or unlink can overwrite it.
std::string errno_text() { return io_error_text({errno, std::generic_category()}); }

Result<std::string> text_arg(const nlohmann::json& args, const char* key) {
  if (!args.is_object() || !args.contains(key) || !args[key].is_string()) {
    return Error{std::string("missing text argument `") + key + "`"};
  }
  return args[key].get<std::string>();
}

}  // namespace

bool valid_store_name(std::string_view name) {
  constexpr std::string_view kExt = ".json";
  // "auth.json" passes, ".json" fails because it is no longer than the extension, and names over
  // 128 characters fail.
  if (name.size() <= kExt.size() || name.size() > 128 || name.front() == '.') return false;
  if (name.substr(name.size() - kExt.size()) != kExt) return false;
  // Rejects "a..json"; '/' and '\\' are rejected by the loop that follows.
  if (name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

Result<Unit> write_file_atomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
  const auto dir = path.parent_path();
  // The temporary file sits in the same folder so that rename stays on one file system. For
  // example, /d/auth.json gets /d/.auth.json.tmp-XXXXXX.
  std::string tmpl = (dir / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
  // mkostemp replaces XXXXXX in `tmpl` in place, which is why the unlink calls below can find the
  // file.
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return Error{errno_text()};
  ::fchmod(fd, static_cast<mode_t>(mode));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A write that is interrupted before writing anything is retried. A zero-byte write counts as
    // a failure so the loop cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string err = errno_text();
      ::close(fd);
      ::unlink(tmpl.c_str());
      return Error{err};
    }
    done += static_cast<std::size_t>(n);
  }
  // The data must be on disk before the rename, or a crash could leave the new name pointing at an
  // incomplete file.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const std::string err = errno_text();
    ::unlink(tmpl.c_str());
    return Error{err};
  }
  // rename replaces any existing file at `path` in one step.
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    const std::string err = errno_text();
    ::unlink(tmpl.c_str());
    return Error{err};
  }
  // The rename itself must reach the disk too.
  if (const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return Unit{};
}

// `protector` may be null. Sealed values then stay unopened, and saving a protected key fails.
KeyValueStores::KeyValueStores(FolderFn folder, SecretProtector* protector)
    : folder_(std::move(folder)), protector_(protector) {}

const std::map<std::string, std::set<std::string>, std::less<>>& KeyValueStores::protected_keys() {
  // The transparent comparator lets lookups take a string_view without building a string.
  static const std::map<std::string, std::set<std::string>, std::less<>> keys = {{"auth.json", {"session"}}};
  return keys;
}

namespace {
bool is_protected(std::string_view file, std::string_view key) {
  const auto& table = KeyValueStores::protected_keys();
  auto it = table.find(file);
  return it != table.end() && it->second.count(std::string(key)) != 0;
}
}  // namespace

Result<std::filesystem::path> KeyValueStores::file_path(std::string_view name) {
  if (!valid_store_name(name)) return Error{"invalid store file name: " + std::string(name)};
  // The folder is resolved on each call, and its failure is passed through.
  auto dir = folder_();
  if (!dir) return std::move(dir).take_error();
  return *dir / std::string(name);
}

Result<KeyValueStores::File> KeyValueStores::read(std::string_view name) {
  auto path = file_path(name);
  if (!path) return std::move(path).take_error();
  File file;
  std::error_code ec;
  // A missing file reads as an empty store, not an error. A failure of exists itself is treated
  // the same way.
  if (!std::filesystem::exists(*path, ec)) return file;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return Error{"cannot read store file " + std::string(name) + ": " + errno_text()};
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Parses without exceptions; invalid JSON comes back as a discarded value.
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    // An unreadable file would otherwise lock the user out for good: keep its bytes aside and
    // start empty.
    const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    // auth.json becomes, for example, auth.json.damaged-1700000000, using seconds since the epoch.
    std::filesystem::rename(*path, path->string() + ".damaged-" + std::to_string(stamp), ec);
    if (ec) return Error{"store file " + std::string(name) + " is not a JSON object and cannot be set aside"};
    return file;
  }
  for (auto& [key, value] : parsed.items()) {
    // Only string values of protected keys that the protector recognises as sealed are opened. A
    // plain value goes to `data` unchanged and is sealed at the next write.
    if (is_protected(name, key) && value.is_string() && protector_ != nullptr &&
        protector_->is_sealed(value.get_ref<const std::string&>())) {
      auto opened = protector_->open(value.get_ref<const std::string&>());
      // The opened text is JSON, because write seals value.dump().
      nlohmann::json plain = opened ? nlohmann::json::parse(*opened, nullptr, false) : nlohmann::json();
      if (!opened || plain.is_discarded()) {
        file.unopened[key] = value;
        continue;
      }
      file.data[key] = std::move(plain);
    } else {
      file.data[key] = value;
    }
  }
  return file;
}

Result<Unit> KeyValueStores::write(std::string_view name, const File& file) {
  auto path = file_path(name);
  if (!path) return std::move(path).take_error();
  // Starting from `unopened` means that sealed values which could not be opened are written back
  // unchanged.
  nlohmann::json out = file.unopened;
  for (const auto& [key, value] : file.data.items()) {
    if (is_protected(name, key)) {
      if (protector_ == nullptr) return Error{"no data protection is available to save `" + key + "`"};
      // Seals the JSON text of the value, which read parses back after opening it.
      auto sealed = protector_->seal(value.dump());
      if (!sealed) return Error{"cannot protect `" + key + "`: " + sealed.error()};
      out[key] = *sealed;
    } else {
      out[key] = value;
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(path->parent_path(), ec);
  if (ec) return Error{io_error_text(ec)};
  // The mode is 0600, so only the owner can read or write the file.
  return write_file_atomically(*path, out.dump(2), 0600);
}

// Caches each file on first use. The returned pointer stays valid because std::map never moves its
// nodes.
Result<KeyValueStores::File*> KeyValueStores::loaded(std::string_view name) {
  auto it = files_.find(name);
  if (it != files_.end()) return &it->second;
  auto file = read(name);
  if (!file) return std::move(file).take_error();
  return &files_.emplace(std::string(name), std::move(*file)).first->second;
}

Result<nlohmann::json> KeyValueStores::call(std::string_view op, const nlohmann::json& args) {
  // The lock is held for the whole operation, disk reads and writes included, so operations on all
  // files are serialized.
  std::lock_guard lock(mutex_);
  auto name = text_arg(args, "path");
  if (!name) return std::move(name).take_error();
  if (!valid_store_name(*name)) return Error{"invalid store file name: " + *name};

  // Reports whether the file is already in memory, without loading it.
  if (op == "get_store") return nlohmann::json(files_.count(*name) != 0);
  if (op == "reload") {
    auto file = read(*name);
    if (!file) return std::move(file).take_error();
    // Replaces the cached copy, so unsaved changes are discarded.
    files_[*name] = std::move(*file);
    return nlohmann::json();
  }
  auto file = loaded(*name);
  if (!file) return std::move(file).take_error();
  File& f = **file;

  // Loading already happened in loaded above, so "load" has nothing left to do.
  if (op == "load") return nlohmann::json();
  if (op == "save") {
    if (auto w = write(*name, f); !w) return std::move(w).take_error();
    return nlohmann::json();
  }
  if (op == "clear" || op == "reset") {
    // `unopened` is cleared as well, so the next save writes an empty object.
    f.data = nlohmann::json::object();
    f.unopened = nlohmann::json::object();
    return nlohmann::json();
  }
  if (op == "keys" || op == "values" || op == "entries") {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [key, value] : f.data.items()) {
      if (op == "keys") list.push_back(key);
      else if (op == "values") list.push_back(value);
      else list.push_back(nlohmann::json::array({key, value}));
    }
    return list;
  }
  // Counts only opened values; sealed values that could not be opened stay hidden.
  if (op == "length") return nlohmann::json(f.data.size());

  auto key = text_arg(args, "key");
  if (!key) return std::move(key).take_error();
  if (op == "get") {
    auto it = f.data.find(*key);
    return it == f.data.end() ? nlohmann::json() : *it;
  }
  if (op == "has") return nlohmann::json(f.data.contains(*key));
  if (op == "set") {
    if (!args.contains("value")) return Error{"missing argument `value`"};
    f.data[*key] = args["value"];
    // Drops any sealed value of the same key that could not be opened, so the new value is the
    // only one kept.
    f.unopened.erase(*key);
    return nlohmann::json();
  }
  if (op == "delete") {
    const bool had = f.data.erase(*key) != 0;
    // The result tells whether a visible value existed. A hidden sealed value is removed too, so a
    // save does not write it back.
    f.unopened.erase(*key);
    return nlohmann::json(had);
  }
  return Error{"unknown store operation " + std::string(op)};
}

}  // namespace torvane
