/*
 * Reads the packed asset blob's index into a map from key to compressed span without copying any
 * data. An entry is decompressed with Brotli on first use, and the result is cached under a mutex
 * so later requests and threads share one copy. A request path is mapped to an entry through a
 * fixed list of fallbacks. Content types come from the leading bytes first, then from the
 * extension. Percent-decoding turns escapes back into bytes and replaces invalid UTF-8, so every
 * key looked up is valid text.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>

#include <cstring>

namespace torvane {
namespace {

// Little-endian read of n bytes: bytes 01 02 with n = 2 give 0x0201; the result holds at most 8
// bytes.
std::uint64_t get_le(const std::uint8_t* p, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Any non-hex character gives -1, which percent_decode_lossy treats as a literal '%'.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string utf8_lossy(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    // Sequence length from the lead byte: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx
    // is 4; a stray continuation byte or anything from 0xF8 up gives 0, which is invalid.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool valid = len > 0 && i + len <= n;
    for (std::size_t k = 1; valid && k < len; ++k) valid = (s[i + k] & 0xC0) == 0x80;
    // Lead bytes 0xC0 and 0xC1 can only encode overlong ASCII, so "\xC0\x80" becomes two U+FFFD:
    // one for the lead byte and one for the orphaned continuation byte.
    if (valid && len == 2) valid = c >= 0xC2;
    if (valid && len == 3) {
      const unsigned cp = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
      // Rejects overlong three-byte forms and the UTF-16 surrogate range.
      valid = cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF);
    }
    if (valid && len == 4) {
      const unsigned cp = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
      valid = cp >= 0x10000 && cp <= 0x10FFFF;
    }
    if (valid) {
      out.append(in, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // Only the bad lead byte is skipped, so each following byte is examined afresh as a possible
      // start.
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string percent_decode_lossy(std::string_view path) {
  std::string raw;
  raw.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    // A '%' needs two more characters after it, so "%4" at the end or "%zz" stays literal; "a%20b"
    // decodes to "a b".
    if (path[i] == '%' && i + 2 < path.size()) {
      const int hi = hex_value(path[i + 1]), lo = hex_value(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        raw.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    raw.push_back(path[i]);
  }
  // Decoding can produce any byte, such as "%FF", which utf8_lossy turns into U+FFFD.
  return utf8_lossy(raw);
}

std::string content_type_for(std::string_view name, std::string_view b) {
  auto starts = [&](std::string_view sig) { return b.size() >= sig.size() && b.substr(0, sig.size()) == sig; };
  // Signatures take priority over the name, so PNG bytes stored under .ico are served as
  // image/png.
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  if (b.size() >= 12 && starts("RIFF") && b.substr(8, 4) == "WEBP") return "image/webp";
  if (starts(std::string_view("\0asm", 4))) return "application/wasm";
  if (starts("wOF2")) return "font/woff2";
  if (starts("wOFF")) return "font/woff";
  if (starts(std::string_view("\0\1\0\0\0", 5))) return "font/ttf";
  if (starts("OTTO")) return "font/otf";

  struct Ext {
    std::string_view ext, type;
  };
  static constexpr Ext kTypes[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"}, {".map", "application/json"}, {".svg", "image/svg+xml"},
      {".txt", "text/plain; charset=utf-8"}, {".wasm", "application/wasm"}, {".woff2", "font/woff2"},
      {".woff", "font/woff"}, {".ttf", "font/ttf"}, {".otf", "font/otf"}, {".png", "image/png"},
      {".ico", "image/x-icon"}, {".traineddata", "application/octet-stream"},
  };
  // The first matching suffix wins; names that match none get application/octet-stream.
  for (const auto& t : kTypes) {
    if (ends_with(name, t.ext)) return std::string(t.type);
  }
  return "application/octet-stream";
}

// A mutex cannot be moved, so the new table gets a fresh one and only the entries and the cache
// move.
AssetTable::AssetTable(AssetTable&& other) noexcept
    : entries_(std::move(other.entries_)), cache_(std::move(other.cache_)) {}

Result<AssetTable> AssetTable::from_blob(std::span<const std::uint8_t> blob) {
  auto bad = [] { return Error{"the embedded asset table is damaged"}; };
  // Layout: the 4-byte tag, a 4-byte little-endian count, then per entry a 4-byte key length, the
  // key and three 8-byte values (offset, compressed length, decompressed size). The data area
  // starts right after the index, and offsets count from there.
  if (blob.size() < 8 || std::memcmp(blob.data(), "TVA1", 4) != 0) return bad();
  const std::uint64_t count = get_le(blob.data() + 4, 4);
  std::size_t pos = 8;
  struct Raw {
    std::string key;
    std::uint64_t off, packed, size;
  };
  std::vector<Raw> raws;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (pos + 4 > blob.size()) return bad();
    const std::uint64_t klen = get_le(blob.data() + pos, 4);
    pos += 4;
    // Each check comes before the read it guards, so a truncated index or an absurd count fails at
    // the first entry that runs past the blob.
    if (pos + klen + 24 > blob.size()) return bad();
    Raw r;
    r.key.assign(reinterpret_cast<const char*>(blob.data() + pos), klen);
    pos += klen;
    r.off = get_le(blob.data() + pos, 8);
    r.packed = get_le(blob.data() + pos + 8, 8);
    r.size = get_le(blob.data() + pos + 16, 8);
    pos += 24;
    raws.push_back(std::move(r));
  }
  AssetTable t;
  const std::size_t data_start = pos;
  for (auto& r : raws) {
    // Data bounds are checked only after the whole index is read, because data_start is not known
    // until then.
    if (data_start + r.off + r.packed > blob.size()) return bad();
    // Entries keep spans into blob, so the blob must outlive the table; for a repeated key,
    // emplace keeps the first.
    t.entries_.emplace(std::move(r.key), Entry{blob.subspan(data_start + r.off, r.packed), r.size});
  }
  return t;
}

bool AssetTable::contains(std::string_view key) const { return entries_.find(key) != entries_.end(); }

std::vector<std::string> AssetTable::keys() const {
  std::vector<std::string> out;
  for (const auto& [k, v] : entries_) out.push_back(k);
  return out;
}

Result<std::shared_ptr<const std::string>> AssetTable::decompressed(const std::string& key, const Entry& e) const {
  {
    std::lock_guard lock(cache_mutex_);
    // A cache hit returns the shared string without decompressing again.
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  }
  // Decompression runs outside the lock, so two threads may decode the same key at once; emplace
  // keeps the first stored result, and the other thread returns its own equal copy.
  auto out = std::make_shared<std::string>(e.size, '\0');
  std::size_t size = e.size;
  // The decoder writes the decoded length back into size, so a stream that decodes to fewer bytes
  // than recorded also counts as damage.
  if (BrotliDecoderDecompress(e.packed.size(), e.packed.data(), &size,
                              reinterpret_cast<std::uint8_t*>(out->data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      size != e.size) {
    return Error{"the embedded asset " + key + " is damaged"};
  }
  std::shared_ptr<const std::string> shared = std::move(out);
  std::lock_guard lock(cache_mutex_);
  cache_.emplace(key, shared);
  return shared;
}

Result<Asset> AssetTable::resolve(std::string_view request_path) const {
  std::string_view p = request_path;
  // Example: "docs/" becomes "docs" and is tried as "/docs", "/docs.html", "/docs/index.html" and
  // finally "/index.html", so unknown paths fall back to the page.
  if (!p.empty() && p.back() == '/') p.remove_suffix(1);
  std::string path = percent_decode_lossy(p);
  if (path.empty()) path = "index.html";
  else if (path.front() == '/') path.erase(0, 1);

  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
  for (const auto& key : candidates) {
    auto it = entries_.find(key);
    if (it == entries_.end()) continue;
    // A damaged entry ends the search with an error instead of trying the next candidate.
    auto bytes = decompressed(it->first, it->second);
    if (!bytes) return std::move(bytes).take_error();
    Asset a;
    a.key = it->first;
    a.content_type = content_type_for(a.key, **bytes);
    a.bytes = std::move(*bytes);
    return a;
  }
  // Reached only when "/index.html" itself is absent.
  return Error{"asset not found: " + path};
}

}  // namespace torvane
