/*
 * Computes a file's SHA-256 with OpenSSL's EVP digest interface, streaming the file through one
 * fixed buffer, and formats the digest as lower-case hex. The descriptor and the digest context
 * are held by owners that release them on each return, so the early error returns leak neither.
 */
#include "src/lib/file_descriptor.hpp"
#include "pdf/content_hash.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

#include <openssl/evp.h>

#include "src/lib/fs_error.hpp"

namespace torvane::pdf {
namespace {

// Lets unique_ptr release the OpenSSL context with its own free function.
struct DigestContextFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Builds the error from the current errno, so it must run right after the failing call, before
// anything else can change errno.
Error errno_error() { return Error{io_error_text(std::error_code(errno, std::system_category()))}; }

}  // namespace

std::string hex_lower(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // High nibble first: the byte 0x3c gives '3' and then 'c'.
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

Result<std::string> content_hash_of_file(const std::filesystem::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return errno_error();
  // Tells the kernel to read ahead generously; a hint only, so its failure does not matter.
  (void)::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  std::unique_ptr<EVP_MD_CTX, DigestContextFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    return Error{"SHA-256 is not available"};
  }

  std::vector<std::uint8_t> buffer(kHashReadSize);
  for (;;) {
    // A short read is normal and just loops again; only a zero return ends the file, and EINTR
    // retries the same read.
    const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno_error();
    }
    if (got == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(got)) != 1) {
      return Error{"SHA-256 computation failed"};
    }
  }

  std::uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // SHA-256 yields 32 bytes, so any other length is treated as a failure instead of being
  // formatted.
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1 || length != 32) {
    return Error{"SHA-256 computation failed"};
  }
  return hex_lower(std::span<const std::uint8_t>(digest, length));
}

}  // namespace torvane::pdf
