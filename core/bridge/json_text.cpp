/*
 * Writes pieces of JSON text straight into a std::string. append_quoted escapes text using a
 * word-at-a-time scan for bytes that need escapes, and append_int and append_float format with
 * std::to_chars, so the output does not depend on locale. append_float lays the shortest
 * scientific digits out again, in plain or exponent form depending on the exponent. describe and
 * invalid_type build the value descriptions that the decode functions put into their error texts.
 */
#include "bridge/json_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

namespace torvane::json {

namespace {

// Whether any of the eight bytes of `w` needs an escape: below 0x20, a quotation mark or a
// backslash. Texts are mostly plain, so they are skipped eight bytes at a time.
inline bool any_needs_escape(std::uint64_t w) {
  // Classic per-byte tests: (x - ones) & ~x & high flags bytes that are zero, and XOR with a
  // repeated quote or backslash zeroes the bytes that match. Subtracting 0x20 from each byte
  // borrows for bytes below 0x20, and & ~w drops bytes whose own high bit is set, so UTF-8 bytes
  // are never flagged. Borrows can add flags only above a real hit, so a flag at worst sends a
  // plain word to the byte loop.
  constexpr std::uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
  const std::uint64_t quote = w ^ (ones * '"'), backslash = w ^ (ones * '\\');
  const std::uint64_t below_space = (w - ones * 0x20) & ~w;
  return ((below_space | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash)) & high) != 0;
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  const std::size_t n = text.size();
  // Plain bytes are not copied one by one; the pending run is appended in one call when an escape
  // or the end is reached.
  std::size_t run = 0;  // start of the pending run of bytes that need no escape
  std::size_t i = 0;
  while (i < n) {
    // memcpy reads the unaligned word without alignment faults. A flagged word stops the scan at
    // its first byte, and after each plain byte the scan resumes from i, so it need not stay
    // word-aligned.
    for (std::uint64_t w; i + 8 <= n; i += 8) {
      std::memcpy(&w, text.data() + i, 8);
      if (any_needs_escape(w)) break;
    }
    // This is reached when the word scan consumes the text exactly to its end.
    if (i >= n) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    // The run is flushed before the escape is written, and then restarts after the escaped byte.
    out.append(text.data() + run, i - run);
    run = ++i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  // The last run, or the whole text when nothing needed escaping.
  out.append(text.data() + run, n - run);
  out.push_back('"');
}

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_quoted(out, text);
  return out;
}

void append_int(std::string& out, std::int64_t value) {
  // 24 bytes holds the longest int64, INT64_MIN, which is 20 characters including its sign.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void append_float(std::string& out, double value) {
  // NaN and the infinities have no JSON number form.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (value == 0.0) {
    // Zero is written directly, with the sign of -0.0 kept.
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  // Shortest round-trip digits in scientific form: "-d.ddde[+-]xx".
  char sci[40];
  // Without a precision, to_chars gives the shortest form that round-trips; for example, 1234.5
  // becomes "1.2345e+03".
  auto r = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  std::string_view s(sci, static_cast<std::size_t>(r.ptr - sci));
  bool negative = false;
  if (s.front() == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  const auto epos = s.find('e');
  std::string digits;
  digits.push_back(s[0]);
  // The mantissa digits are collected without the point, so "1.2345e+03" gives digits "12345" and
  // exp 3. A form with no point ("5e+00") has epos 1 and keeps one digit.
  if (epos > 1) digits.append(s.substr(2, epos - 2));  // skip "d."
  int exp = 0;
  std::string_view es = s.substr(epos + 1);
  if (!es.empty() && es.front() == '+') es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), exp);
  const int n = static_cast<int>(digits.size());

  if (negative) out.push_back('-');
  if (exp >= -5 && exp <= 15) {
    // Small magnitudes are zero-padded after "0.": for 2.5e-03, that is "0." plus two zeros plus
    // "25", giving 0.0025.
    if (exp < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exp - 1), '0');
      out += digits;
    } else if (exp >= n - 1) {
      out += digits;
      out.append(static_cast<std::size_t>(exp - n + 1), '0');
      out += ".0";
    } else {
      out.append(digits, 0, static_cast<std::size_t>(exp + 1));
      out.push_back('.');
      out.append(digits, static_cast<std::size_t>(exp + 1));
    }
    return;
  }
  // Outside -5..15, the exponent is written without padding, so 1e16 becomes 1e+16 and 1.5e-06
  // becomes 1.5e-6.
  out.push_back(digits[0]);
  if (n > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  out.push_back('e');
  out.push_back(exp < 0 ? '-' : '+');
  append_int(out, exp < 0 ? -exp : exp);
}

std::string float_text(double value) {
  std::string out;
  append_float(out, value);
  return out;
}

std::string describe(const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::null: return "null";
    case T::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case T::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case T::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case T::number_float: return "floating point `" + float_text(v.get<double>()) + "`";
    case T::string: {
      // The string is read by reference, without a copy.
      const auto& s = v.get_ref<const std::string&>();
      std::string out = "string \"";
      for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
          out.push_back('\\');
          out.push_back(ch);
        } else if (c == '\n') {
          out += "\\n";
        } else if (c == '\r') {
          out += "\\r";
        } else if (c == '\t') {
          out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u{";
          if (c >= 0x10) out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
          out.push_back('}');
        } else {
          out.push_back(ch);
        }
      }
      out.push_back('"');
      return out;
    }
    case T::array: return "sequence";
    case T::object: return "map";
    // Remaining nlohmann types, such as binary or discarded, all read as "unit".
    default: return "unit";
  }
}

std::string invalid_type(const nlohmann::json& found, std::string_view expected) {
  std::string out = "invalid type: ";
  out += describe(found);
  out += ", expected ";
  out += expected;
  return out;
}

}  // namespace torvane::json
