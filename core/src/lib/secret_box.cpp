/*
 * Seals and opens secrets with XChaCha20-Poly1305 under per-user keys that load on the first seal
 * or open. ensure_keys gathers encoded keys from the key file and the Secret Service, creating one
 * when neither has any. It decodes them into keys_, where the first key seals. Each sealed value
 * starts with an 8-byte key id that open uses to choose the key. The prefix and id are bound as
 * associated data. mutex_ serialises key loading and every use of the keys.
 */
#include "src/lib/secret_box.hpp"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "src/lib/config.hpp"
#include "src/lib/fs_error.hpp"

namespace torvane {

namespace {

constexpr std::size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// The key id is a short tag derived from the key, stored in front of each sealed value.
constexpr std::size_t kIdBytes = 8;

// The schema is static so the pointer stays valid across calls. Keys are found by their single
// string attribute "purpose".
const SecretSchema* key_schema() {
  static const SecretSchema schema = {
      "com.torvane.app.DataProtection",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}
constexpr const char* kPurpose = "data-protection-key";

bool sodium_ready() {
  // sodium_init is run once; a result of 0 or 1 (already started) counts as ready.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

std::string to_base64(const unsigned char* data, std::size_t len, int variant) {
  // The encoded length includes a terminating NUL, so the string is cut back to its text.
  std::string out(sodium_base64_encoded_len(len, variant), '\0');
  sodium_bin2base64(out.data(), out.size(), data, len, variant);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::optional<std::string> from_base64(std::string_view text, int variant) {
  // Decoding never produces more bytes than the input has characters, so an input-sized buffer is
  // enough. Whitespace is skipped, and any invalid character makes the result nullopt.
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        " \n\r\t", &len, nullptr, variant) != 0) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

// A session bus that answers without being started for us (autolaunch would spawn one).
bool session_bus_reachable() {
  const char* addr = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (addr != nullptr && addr[0] != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] == '\0') return false;
  struct stat st {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

std::optional<std::string> keyring_lookup() {
  GError* err = nullptr;
  // Lookup errors are freed and treated like an absent key.
  gchar* text = secret_password_lookup_sync(key_schema(), nullptr, &err, "purpose", kPurpose, nullptr);
  if (err != nullptr) g_error_free(err);
  if (text == nullptr) return std::nullopt;
  std::string value = text;
  secret_password_free(text);
  return value;
}

bool keyring_store(const std::string& encoded) {
  GError* err = nullptr;
  const gboolean ok = secret_password_store_sync(key_schema(), SECRET_COLLECTION_DEFAULT, "Torvane data protection key",
                                                 encoded.c_str(), nullptr, &err, "purpose", kPurpose, nullptr);
  if (err != nullptr) g_error_free(err);
  return ok == TRUE;
}

std::optional<std::string> read_key_file(const std::filesystem::path& path, std::string& error) {
  // O_NOFOLLOW refuses a symlink at the key path. A missing file yields nullopt with error left
  // empty; any other open failure fills error.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno != ENOENT) error = "cannot read the key file: " + io_error_text({errno, std::generic_category()});
    return std::nullopt;
  }
  // A key file that others could read is tightened rather than trusted as it is.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
  std::string text;
  char buf[256];
  // Reads are retried on EINTR. A read error ends the loop quietly with what was read, and reading
  // stops once more than 4096 bytes have arrived.
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > 4096) break;
  }
  ::close(fd);
  return text;
}

// Creates the key file only when none exists, so two starting processes agree on one key.
Result<Unit> create_key_file(const std::filesystem::path& path, const std::string& encoded) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return Error{"cannot create the key folder: " + io_error_text(ec)};
  ::chmod(path.parent_path().c_str(), 0700);
  std::string tmpl = (path.parent_path() / ".secret.key.XXXXXX").string();
  // The key is written to a private temporary file and fsynced before link() gives it the final
  // name. link fails with EEXIST when another process won the race, which counts as success
  // because the caller reads back whichever file exists.
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return Error{"cannot write the key file: " + io_error_text({errno, std::generic_category()})};
  ::fchmod(fd, 0600);
  const std::string line = encoded + "\n";
  bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (ok && ::link(tmpl.c_str(), path.c_str()) != 0) ok = errno == EEXIST;
  // errno is saved before unlink can overwrite it. The temporary name is removed in every case,
  // since the final name is a separate link.
  const int saved = errno;
  ::unlink(tmpl.c_str());
  if (!ok) return Error{"cannot write the key file: " + io_error_text({saved, std::generic_category()})};
  return Unit{};
}

}  // namespace

struct SealingProtector::Key {
  std::array<unsigned char, kIdBytes> id{};
  std::array<unsigned char, kKeyBytes> bytes{};
  // Key bytes are wiped when a Key is destroyed.
  ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

namespace {

// Trailing newlines, CRs and spaces are trimmed. The text must decode from padded standard base64
// to exactly kKeyBytes bytes, and the decoded copy is wiped afterwards.
std::optional<std::array<unsigned char, kKeyBytes>> decode_key(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  auto raw = from_base64(text, sodium_base64_VARIANT_ORIGINAL);
  if (!raw || raw->size() != kKeyBytes) return std::nullopt;
  std::array<unsigned char, kKeyBytes> key{};
  std::memcpy(key.data(), raw->data(), kKeyBytes);
  sodium_memzero(raw->data(), raw->size());
  return key;
}

// Only the base64 text leaves this function; the raw key is wiped.
std::string new_encoded_key() {
  std::array<unsigned char, kKeyBytes> key{};
  crypto_aead_xchacha20poly1305_ietf_keygen(key.data());
  std::string encoded = to_base64(key.data(), key.size(), sodium_base64_VARIANT_ORIGINAL);
  sodium_memzero(key.data(), key.size());
  return encoded;
}

}  // namespace

// XDG_CONFIG_HOME is used only when it is absolute; otherwise HOME must be absolute and .config is
// added. config::kIdentifier and "secret.key" are appended to either base.
Result<std::filesystem::path> default_key_file() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return Error{"unknown path"};
    base = std::filesystem::path(home) / ".config";
  }
  return base / config::kIdentifier / "secret.key";
}

SealingProtector::SealingProtector(KeySources sources) : sources_(std::move(sources)) {}
SealingProtector::~SealingProtector() = default;

// Empty until ensure_keys has loaded a key.
std::string SealingProtector::key_origin() {
  std::lock_guard lock(mutex_);
  return origin_;
}

// Key choice, stable across starts: a key file, once it exists, seals; else the Secret Service's
// key (made there when it answers); else a new key file. Every key found still opens its values.
Result<Unit> SealingProtector::ensure_keys() {
  // Runs under mutex_ from seal and open. loaded_ is set only on success, so a failed load is
  // tried again on the next call.
  if (loaded_) return Unit{};
  if (!sodium_ready()) return Error{"the data protection library failed to start"};
  std::vector<std::pair<std::string, std::string>> found;  // origin, encoded key
  std::string file_error;
  auto file_text = read_key_file(sources_.key_file, file_error);
  // A key file that exists but cannot be opened stops loading, so no second key is made beside it.
  if (!file_error.empty()) return Error{file_error};
  if (file_text) found.emplace_back("file", *file_text);
  const bool keyring = sources_.use_keyring && session_bus_reachable();
  if (keyring) {
    if (auto k = keyring_lookup()) found.emplace_back("keyring", *k);
  }
  if (found.empty()) {
    // With no key anywhere, the fresh key is stored in the keyring only when the keyring is
    // allowed and reachable. It counts only if reading it back returns the same text.
    std::string fresh = new_encoded_key();
    if (keyring && keyring_store(fresh)) {
      // Read it back: only a key the service really keeps may seal anything.
      if (auto k = keyring_lookup(); k && *k == fresh) found.emplace_back("keyring", *k);
    }
    if (found.empty()) {
      if (auto made = create_key_file(sources_.key_file, fresh); !made) return made;
      std::string ignored;
      // The file is read back, so a key written first by another process is the one used.
      auto back = read_key_file(sources_.key_file, ignored);
      if (!back) return Error{"cannot read the key file back"};
      found.emplace_back("file", *back);
    }
    sodium_memzero(fresh.data(), fresh.size());
  }
  for (auto& [origin, text] : found) {
    auto bytes = decode_key(text);
    sodium_memzero(text.data(), text.size());
    if (!bytes) {
      // The file entry is always first in found, so a damaged key file fails the load. A damaged
      // keyring key is skipped.
      if (keys_.empty() && origin == "file") return Error{"the key file is damaged: " + sources_.key_file.string()};
      continue;
    }
    Key& k = keys_.emplace_back();
    k.bytes = *bytes;
    sodium_memzero(bytes->data(), bytes->size());
    unsigned char digest[16];
    // The id is the first 8 bytes of a 16-byte keyed hash of the key bytes, so the same key gets
    // the same id on every start.
    crypto_generichash(digest, sizeof digest, k.bytes.data(), k.bytes.size(),
                       reinterpret_cast<const unsigned char*>("torvane key id"), 14);
    std::memcpy(k.id.data(), digest, kIdBytes);
    if (origin_.empty()) origin_ = origin;
  }
  if (keys_.empty()) return Error{"no usable data protection key"};
  loaded_ = true;
  return Unit{};
}

bool SealingProtector::is_sealed(std::string_view stored) const {
  // substr clamps, so a value shorter than the prefix is simply not sealed.
  return stored.substr(0, kSealedPrefix.size()) == kSealedPrefix;
}

Result<std::string> SealingProtector::seal(std::string_view plain) {
  std::lock_guard lock(mutex_);
  if (auto ok = ensure_keys(); !ok) return std::move(ok).take_error();
  const Key& key = keys_.front();
  // Layout: id, nonce, then ciphertext with its 16-byte tag. Example: a 5-byte secret gives
  // 8+24+5+16 = 53 bytes, which is 71 base64url characters and 81 with the prefix.
  std::string blob(kIdBytes + kNonceBytes + plain.size() + kTagBytes, '\0');
  auto* out = reinterpret_cast<unsigned char*>(blob.data());
  std::memcpy(out, key.id.data(), kIdBytes);
  // A fresh random nonce per call means the same secret seals differently every time.
  randombytes_buf(out + kIdBytes, kNonceBytes);
  // Prefix and key id are authenticated as associated data, so changing either makes open fail.
  std::string ad = std::string(kSealedPrefix);
  ad.append(reinterpret_cast<const char*>(key.id.data()), kIdBytes);
  unsigned long long clen = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(out + kIdBytes + kNonceBytes, &clen,
                                             reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                                             reinterpret_cast<const unsigned char*>(ad.data()), ad.size(), nullptr,
                                             out + kIdBytes, key.bytes.data());
  return std::string(kSealedPrefix) +
         to_base64(out, kIdBytes + kNonceBytes + clen, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

Result<std::string> SealingProtector::open(std::string_view stored) {
  // Values without the prefix return unchanged without loading any key.
  if (!is_sealed(stored)) return std::string(stored);
  std::lock_guard lock(mutex_);
  if (auto ok = ensure_keys(); !ok) return std::move(ok).take_error();
  auto blob = from_base64(stored.substr(kSealedPrefix.size()), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  // 48 bytes (id, nonce, tag) is the smallest blob that an empty secret produces.
  if (!blob || blob->size() < kIdBytes + kNonceBytes + kTagBytes) return Error{"protected value is damaged"};
  const auto* in = reinterpret_cast<const unsigned char*>(blob->data());
  const Key* key = nullptr;
  // The key is matched by id; a value sealed by a key that is no longer found cannot be opened.
  for (const Key& k : keys_) {
    if (std::memcmp(k.id.data(), in, kIdBytes) == 0) key = &k;
  }
  if (key == nullptr) return Error{"the key that protected this value is not available"};
  std::string ad = std::string(kSealedPrefix);
  ad.append(blob->data(), kIdBytes);
  // clen counts the tag, so the plain text is clen minus 16 bytes.
  const std::size_t clen = blob->size() - kIdBytes - kNonceBytes;
  std::string plain(clen - kTagBytes, '\0');
  unsigned long long plen = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &plen, nullptr,
                                                 in + kIdBytes + kNonceBytes, clen,
                                                 reinterpret_cast<const unsigned char*>(ad.data()), ad.size(),
                                                 in + kIdBytes, key->bytes.data()) != 0) {
    return Error{"protected value is damaged or was changed"};
  }
  plain.resize(plen);
  return plain;
}

}  // namespace torvane
