/*
 * Checks a minisign signature of update data with libsodium. file_text and lines_of turn the
 * configured key and signature into lines, accepting either the plain file text or its Base64.
 * verify_minisign decodes the key line and the signature lines, checks their sizes, algorithm tag
 * and matching key id, then verifies the data. It verifies raw data for "Ed" and a BLAKE2b digest
 * for "ED". Last, it checks the global signature over the signature bytes followed by the trusted
 * comment, so an edited comment is refused.
 */
#include "src/lib/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace torvane {

namespace {

// The output buffer is as long as the input, which is always enough because decoding shrinks it.
// Whitespace is skipped, and invalid Base64 gives nullopt.
std::optional<std::string> b64(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), " \r\n\t",
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

// Strips a trailing CR and drops empty lines, so "a\r\n\nb" gives {"a", "b"}.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    std::string line(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// The file text behind a configured value: Base64 of the file, or the file itself.
std::string file_text(std::string_view value) {
  // Plain file text is used as it is. Base64 that decodes to such text is unwrapped. Anything
  // else, such as a bare key line, is returned unchanged.
  if (value.find("untrusted comment:") != std::string_view::npos) return std::string(value);
  auto decoded = b64(value);
  if (decoded && decoded->find("untrusted comment:") != std::string::npos) return *decoded;
  return std::string(value);
}

// Length of the key id that follows the two-byte algorithm tag in both the key and the signature.
constexpr std::size_t kIdBytes = 8;

}  // namespace

Result<Unit> verify_minisign(std::string_view data, std::string_view signature, std::string_view public_key) {
  // sodium_init returns 1 when libsodium is already initialised, so only a negative result is a
  // failure.
  if (sodium_init() < 0) return Error{"the signature library failed to start"};
  if (public_key.empty()) return Error{"no update public key is configured"};

  // Public key: "Ed" | key id (8) | Ed25519 key (32).
  std::string key_line;
  // The first line that is not an untrusted comment is taken as the key line.
  for (auto& l : lines_of(file_text(public_key))) {
    if (l.rfind("untrusted comment:", 0) != 0) {
      key_line = l;
      break;
    }
  }
  auto key = b64(key_line);
  // The decoded key must be 2 + 8 + 32 = 42 bytes and start with "Ed".
  if (!key || key->size() != 2 + kIdBytes + crypto_sign_PUBLICKEYBYTES || key->compare(0, 2, "Ed") != 0) {
    return Error{"the update public key is not a minisign public key"};
  }
  const auto* pk = reinterpret_cast<const unsigned char*>(key->data() + 2 + kIdBytes);

  // Signature file: comment, "Ed"/"ED" | key id | signature, trusted comment, global signature.
  const auto lines = lines_of(file_text(signature));
  if (lines.size() < 4 || lines[0].rfind("untrusted comment:", 0) != 0 ||
      lines[2].rfind("trusted comment: ", 0) != 0) {
    return Error{"the update signature is not a minisign signature"};
  }
  auto sig = b64(lines[1]);
  auto global = b64(lines[3]);
  // The signature must decode to 2 + 8 + 64 = 74 bytes and the global signature to 64 bytes.
  if (!sig || sig->size() != 2 + kIdBytes + crypto_sign_BYTES || !global || global->size() != crypto_sign_BYTES) {
    return Error{"the update signature is not a minisign signature"};
  }
  const std::string alg = sig->substr(0, 2);
  if (alg != "Ed" && alg != "ED") return Error{"unsupported signature algorithm"};
  // The key id in the signature must match the key's id, which gives a clear error when a
  // different key signed the data.
  if (std::memcmp(sig->data() + 2, key->data() + 2, kIdBytes) != 0) {
    return Error{"the update was signed with another key"};
  }
  const auto* sig_bytes = reinterpret_cast<const unsigned char*>(sig->data() + 2 + kIdBytes);

  bool ok = false;
  if (alg == "ED") {
    // crypto_generichash_BYTES_MAX is 64, so "ED" signs an unkeyed 64-byte BLAKE2b digest of the
    // data.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    ok = crypto_sign_verify_detached(sig_bytes, digest, sizeof digest, pk) == 0;
  } else {
    ok = crypto_sign_verify_detached(sig_bytes, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                     pk) == 0;
  }
  if (!ok) return Error{"the update's signature does not match its contents"};

  // The trusted comment is signed together with the signature.
  std::string signed_comment(reinterpret_cast<const char*>(sig_bytes), crypto_sign_BYTES);
  // The global signature covers the 64 signature bytes followed by the comment text after its
  // "trusted comment: " prefix.
  signed_comment += lines[2].substr(std::strlen("trusted comment: "));
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), pk) != 0) {
    return Error{"the update signature's trusted comment was changed"};
  }
  return Unit{};
}

}  // namespace torvane
