// Sealing of secrets at rest for the current user: XChaCha20-Poly1305 with a 256-bit key that
// lives in the Secret Service when one answers, else in a 0600 key file under the user's
// configuration folder (never beside the data it protects, so a copied torvane.db or auth.json
// alone reveals nothing).
//
// Sealed form: "tvsealed1:" + base64url(key id (8) | nonce (24) | ciphertext and tag). Values
// without that prefix are plain values of older files and open as they are.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/lib/secrets.hpp"

namespace torvane {

inline constexpr std::string_view kSealedPrefix = "tvsealed1:";

// Where keys may be kept. The Secret Service is asked only when `use_keyring` is set and a
// session bus is reachable without starting one.
struct KeySources {
  std::filesystem::path key_file;
  bool use_keyring = true;
};

// The key file of the current user: $XDG_CONFIG_HOME (else ~/.config)/com.torvane.app/secret.key.
Result<std::filesystem::path> default_key_file();

class SealingProtector final : public SecretProtector {
 public:
  explicit SealingProtector(KeySources sources);
  ~SealingProtector() override;

  Result<std::string> seal(std::string_view plain) override;
  Result<std::string> open(std::string_view stored) override;
  bool is_sealed(std::string_view stored) const override;

  // Where the key used for sealing came from ("keyring" or "file"), once one is loaded.
  std::string key_origin();

 private:
  struct Key;
  Result<Unit> ensure_keys();

  KeySources sources_;
  std::mutex mutex_;
  bool loaded_ = false;
  std::vector<Key> keys_;  // keys_[0] seals; every key opens what it sealed
  std::string origin_;
};

}  // namespace torvane
