#include "db/json_writer.hpp"

#include <array>

namespace torvane::db {

namespace {

struct ByteTexts {
  std::array<std::array<char, 4>, 256> text{};  // digits followed by ','
  std::array<std::uint8_t, 256> size{};         // digit count
};

constexpr ByteTexts make_byte_texts() {
  ByteTexts t;
  for (int v = 0; v < 256; ++v) {
    int n = 0;
    if (v >= 100) t.text[v][n++] = static_cast<char>('0' + v / 100);
    if (v >= 10) t.text[v][n++] = static_cast<char>('0' + v / 10 % 10);
    t.text[v][n++] = static_cast<char>('0' + v % 10);
    t.text[v][n] = ',';
    t.size[v] = static_cast<std::uint8_t>(n);
  }
  return t;
}

constexpr ByteTexts kBytes = make_byte_texts();

}  // namespace

void write_byte_list(std::string& out, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) {
    out += "[]";
    return;
  }
  const std::size_t start = out.size();
  out.resize(start + 2 + bytes.size() * 4);  // "[" + up to "255," per byte + "]"
  char* p = out.data() + start;
  *p++ = '[';
  for (std::uint8_t b : bytes) {
    // Four bytes are always copied; the separator lands right after the digits.
    const auto& t = kBytes.text[b];
    p[0] = t[0];
    p[1] = t[1];
    p[2] = t[2];
    p[3] = t[3];
    p += kBytes.size[b] + 1;
  }
  p[-1] = ']';  // the last separator becomes the closing bracket
  out.resize(static_cast<std::size_t>(p - out.data()));
}

}  // namespace torvane::db
