// The embedded interface: a read-only table of Brotli-compressed files keyed by path, and the
// resolver that answers the window's requests from it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/result.hpp"

namespace torvane {

struct Asset {
  std::string key;                                   // "/index.html"
  std::shared_ptr<const std::string> bytes;          // decompressed
  std::string content_type;
};

class AssetTable {
 public:
  // Reads the index of a blob made by the build's pack step; the data stays where it is.
  static Result<AssetTable> from_blob(std::span<const std::uint8_t> blob);
  // The blob linked into this executable.
  static const AssetTable& embedded();

  AssetTable(AssetTable&& other) noexcept;

  // Resolves a request path: trailing "/" dropped, percent-decoded, "" → index.html, then
  // the path, path + ".html", path + "/index.html" and finally index.html.
  Result<Asset> resolve(std::string_view request_path) const;

  bool contains(std::string_view key) const;
  std::vector<std::string> keys() const;
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::span<const std::uint8_t> packed;
    std::uint64_t size;
  };
  AssetTable() = default;
  Result<std::shared_ptr<const std::string>> decompressed(const std::string& key, const Entry& e) const;

  std::map<std::string, Entry, std::less<>> entries_;
  mutable std::mutex cache_mutex_;
  mutable std::map<std::string, std::shared_ptr<const std::string>, std::less<>> cache_;
};

// Percent-decoding as the resolver applies it; invalid UTF-8 becomes U+FFFD.
std::string percent_decode_lossy(std::string_view path);

// Content type from the bytes' signature where they have one, else from the name's extension.
std::string content_type_for(std::string_view name, std::string_view bytes);

}  // namespace torvane
