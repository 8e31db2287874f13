#include "db/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace torvane::db {

namespace {

// Valid bytes of a sequence led by `lead`, and how far `s` from `i` matches one.
// Returns {needed length, bytes that matched before the first bad one}.
struct Probe {
  std::size_t need;
  std::size_t good;
};

Probe probe(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return {1, 1};
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    need = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return {1, 0};
  }
  std::size_t good = 1;
  for (std::size_t k = 1; k < need; ++k) {
    if (i + k >= s.size()) return {need, good};
    const unsigned char x = b(i + k);
    const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (x < l || x > h) return {need, good};
    ++good;
  }
  return {need, good};
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const Probe p = probe(s, i);
  return p.good == p.need ? p.need : 0;
}

std::optional<std::string> utf8_fault(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Plain ASCII, the common case, eight bytes at a time.
    for (std::uint64_t w; i + 8 <= s.size(); i += 8) {
      std::memcpy(&w, s.data() + i, 8);
      if ((w & 0x8080808080808080ull) != 0) break;
    }
    if (i >= s.size()) break;
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const Probe p = probe(s, i);
    if (p.good == p.need) {
      i += p.need;
      continue;
    }
    if (i + p.good >= s.size() && p.good > 0) {
      return "incomplete utf-8 byte sequence from index " + std::to_string(i);
    }
    const std::size_t bad = p.good == 0 ? 1 : p.good;
    return "invalid utf-8 sequence of " + std::to_string(bad) + " bytes from index " + std::to_string(i);
  }
  return std::nullopt;
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const Probe p = probe(s, i);
    if (p.good == p.need) {
      out.append(s.substr(i, p.need));
      i += p.need;
    } else {
      out += "\xEF\xBF\xBD";
      i += p.good == 0 ? 1 : p.good;  // a broken sequence counts as one replacement
    }
  }
  return out;
}

}  // namespace torvane::db
