/*
 * Parses the page's JSON texts straight into typed records, without building a document tree, for
 * the materialize payload, rectangle lists, point lists and text lists. One Reader walks the text
 * and holds a position, a nesting depth and the first recorded fault. Every read step returns
 * false once a fault is set, and the public entry points return that fault, with line and column,
 * as the Result error. Record shapes are tables of FieldSpec entries read by read_record, which
 * takes an object by key or an array by position. read_whole then requires that only blanks follow
 * the value.
 */
#include "db/readers.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>

#include "bridge/json_text.hpp"
#include "db/utf8.hpp"

namespace torvane {
namespace {

// enter raises the depth before comparing, so 127 nested arrays or objects pass and the 128th
// opening bracket fails. This limit bounds the recursion through value, list and object.
constexpr int kMaxDepth = 127;  // the top-level value is level 1; level 128 fails

// A number as written: a whole number in 64 bits (signed or, above the signed range,
// unsigned), or a floating-point value for anything with a fraction, an exponent or beyond
// both integer ranges.
struct Number {
  // kind selects which of i, u or f holds the number; the other two stay zero.
  enum Kind { Int, UInt, Float } kind = Int;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double f = 0;
  // The sign is kept on its own so that "-0" can still become -0.0 in read_f64, because i cannot
  // carry the sign of zero.
  bool negative = false;

  // Gives the number as a JSON value of the matching kind. It is used for wrong-type descriptions
  // and for values that value() keeps.
  nlohmann::json json() const {
    switch (kind) {
      case Int: return i;
      case UInt: return u;
      default: return f;
    }
  }
};

// A pull reader over one text. Every read_* returns false after recording the first fault;
// the caller then stops and hands the error on.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  // Valid only after some read step has returned false, because it moves out the stored fault.
  Error take_error() { return std::move(*error_); }

  // ---- positions and faults -----------------------------------------------------------------

  // Faults are placed at the last byte taken in (here) or at the byte looked at next (peek).
  bool fail_at(std::size_t consumed, std::string_view msg) {
    // Only the first fault is kept; later calls while callers unwind leave it unchanged and just
    // return false.
    if (error_) return false;
    // Clamped so that a peek past the end of the text counts only the bytes that exist.
    consumed = std::min(consumed, s_.size());
    std::size_t line = 1, line_start = 0;
    for (std::size_t k = 0; k < consumed; ++k) {
      if (s_[k] == '\n') {
        ++line;
        line_start = k + 1;
      }
    }
    std::string text(msg);
    text += " at line ";
    text += std::to_string(line);
    text += " column ";
    text += std::to_string(consumed - line_start);
    error_ = Error{std::move(text)};
    return false;
  }
  bool fail_here(std::string_view msg) { return fail_at(pos_, msg); }
  // fail_peek counts the byte it has not yet taken as consumed, so fail_peek and a take followed
  // by fail_here report the same column for that byte.
  bool fail_peek(std::string_view msg) { return fail_at(pos_ + 1, msg); }

  // ---- bytes --------------------------------------------------------------------------------

  // The next byte after blanks, not taken in; -1 at the end of the text.
  int peek_ws() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      // Only the four JSON blanks are skipped. The byte is returned as unsigned so that bytes
      // above 0x7F are never confused with the -1 end marker.
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return static_cast<unsigned char>(c);
      ++pos_;
    }
    return -1;
  }
  void take() { ++pos_; }
  bool at_end() { return peek_ws() < 0; }

  // After the top-level value only blanks may follow.
  bool finish() {
    // Any byte other than a blank after the top-level value fails at that byte's column.
    if (peek_ws() >= 0) return fail_peek("trailing characters");
    return true;
  }

  // Takes in "[" or "{" as one more level.
  bool enter() {
    if (++depth_ > kMaxDepth) return fail_peek("recursion limit exceeded");
    take();
    return true;
  }
  void leave() { --depth_; }

  // ---- scalars ------------------------------------------------------------------------------

  bool literal(std::string_view word) {
    // Compares byte by byte. On a mismatch the wrong byte is taken first so that the fault points
    // at it; for example, "nul!" fails at the column of the "!".
    for (std::size_t k = 0; k < word.size(); ++k) {
      if (pos_ >= s_.size()) return fail_peek("EOF while parsing a value");
      if (s_[pos_] != word[k]) {
        take();
        return fail_here("expected ident");
      }
      take();
    }
    return true;
  }

  // A string at the reader's position (which holds the opening quotation mark).
  bool string(std::string& out) {
    // The opening quote is taken here. Plain bytes are not copied one at a time: they gather as a
    // run from `run` to the current position and are appended in one go at a quote or a backslash.
    out.clear();
    take();
    std::size_t run = pos_;
    for (;;) {
      if (pos_ >= s_.size()) return fail_here("EOF while parsing a string");
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        out.append(s_.data() + run, pos_ - run);
        take();
        return true;
      }
      if (c == '\\') {
        out.append(s_.data() + run, pos_ - run);
        take();
        if (!escape(out)) return false;
        run = pos_;
        continue;
      }
      // Raw bytes below 0x20 must be escaped inside a string, so finding one fails at that byte.
      if (c < 0x20) {
        take();
        return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
      }
      // A byte at or above 0x80 must start a well-formed UTF-8 sequence. The whole sequence is
      // skipped and stays in the run, so the output holds the same bytes as the input.
      if (c >= 0x80) {
        const std::size_t n = db::utf8_sequence_length(s_, pos_);
        if (n == 0) {
          take();
          return fail_here("invalid unicode code point");
        }
        pos_ += n;
        continue;
      }
      take();
    }
  }

  // One escape after its backslash, appended to `out` as UTF-8.
  bool escape(std::string& out) {
    if (pos_ >= s_.size()) return fail_here("EOF while parsing a string");
    const char c = s_[pos_];
    take();
    switch (c) {
      case '"': out.push_back('"'); return true;
      case '\\': out.push_back('\\'); return true;
      case '/': out.push_back('/'); return true;
      case 'b': out.push_back('\b'); return true;
      case 'f': out.push_back('\f'); return true;
      case 'n': out.push_back('\n'); return true;
      case 'r': out.push_back('\r'); return true;
      case 't': out.push_back('\t'); return true;
      case 'u': break;
      default: return fail_here("invalid escape");
    }
    std::uint32_t cp = 0;
    if (!hex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_here("lone leading surrogate in hex escape");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // Both a backslash and a u must follow the first unit. When they do not, the next byte, if
      // there is one, is taken so that the fault points at it.
      if (pos_ + 1 >= s_.size() || s_[pos_] != '\\' || s_[pos_ + 1] != 'u') {
        if (pos_ < s_.size()) take();
        return fail_here(pos_ >= s_.size() ? "EOF while parsing a string" : "unexpected end of hex escape");
      }
      pos_ += 2;
      std::uint32_t lo = 0;
      if (!hex4(lo)) return false;
      if (lo < 0xDC00 || lo > 0xDFFF) return fail_here("lone leading surrogate in hex escape");
      cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
    }
    append_utf8(out, cp);
    return true;
  }

  // Each digit is taken before it is checked, so a bad digit is reported at its own column. Hex
  // letters may be upper or lower case.
  bool hex4(std::uint32_t& v) {
    v = 0;
    for (int k = 0; k < 4; ++k) {
      if (pos_ >= s_.size()) return fail_here("EOF while parsing a string");
      const char c = s_[pos_];
      take();
      int d = -1;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      if (d < 0) return fail_here("invalid escape");
      v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return true;
  }

  // Encodes by size: 1 byte below 0x80, 2 below 0x800, 3 below 0x10000, otherwise 4. cp comes from
  // four hex digits or a surrogate pair, so it is at most 0x10FFFF.
  static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // The caller must already have seen '-' or a digit at the position. The grammar rules are: no
  // leading zeros, at least one digit after a dot, and at least one digit after an exponent and
  // its optional sign.
  bool number(Number& n) {
    const std::size_t start = pos_;
    n = Number{};
    if (s_[pos_] == '-') {
      n.negative = true;
      take();
    }
    if (pos_ >= s_.size()) return fail_here("invalid number");
    const std::size_t int_start = pos_;
    if (s_[pos_] == '0') {
      take();
      // A leading zero followed by another digit, as in "01", fails at the second digit.
      if (pos_ < s_.size() && is_digit(s_[pos_])) return fail_peek("invalid number");
    } else if (is_digit(s_[pos_])) {
      while (pos_ < s_.size() && is_digit(s_[pos_])) take();
    } else {
      take();
      return fail_here("invalid number");
    }
    // int_start to int_end covers only the integer digits, without the sign, for the integer path
    // below.
    const std::size_t int_end = pos_;
    bool is_float = false;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      is_float = true;
      take();
      if (pos_ >= s_.size() || !is_digit(s_[pos_])) {
        if (pos_ < s_.size()) take();
        return fail_here("invalid number");
      }
      while (pos_ < s_.size() && is_digit(s_[pos_])) take();
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      is_float = true;
      take();
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) take();
      if (pos_ >= s_.size() || !is_digit(s_[pos_])) {
        if (pos_ < s_.size()) take();
        return fail_here("invalid number");
      }
      while (pos_ < s_.size() && is_digit(s_[pos_])) take();
    }
    // With no fraction and no exponent, the digits are read first as an unsigned magnitude.
    // Positive values up to 9223372036854775807 give Int, larger positive values up to
    // 18446744073709551615 give UInt, and negative values down to -9223372036854775808 give Int.
    // Every other integer falls through to floating point.
    if (!is_float) {
      std::uint64_t mag = 0;
      const auto r = std::from_chars(s_.data() + int_start, s_.data() + int_end, mag);
      if (r.ec == std::errc()) {
        constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        if (!n.negative && mag <= kMax) {
          n.kind = Number::Int;
          n.i = static_cast<std::int64_t>(mag);
          return true;
        }
        if (!n.negative) {
          n.kind = Number::UInt;
          n.u = mag;
          return true;
        }
        if (mag <= kMax + 1) {
          n.kind = Number::Int;
          // The minimum is assigned directly because its magnitude, kMax + 1, does not fit in
          // int64 and cannot be negated.
          n.i = mag == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(mag);
          return true;
        }
      }
      // Beyond both integer ranges: read as floating point.
    }
    n.kind = Number::Float;
    // Parsed from the whole text, sign included, because from_chars accepts a leading minus.
    const auto r = std::from_chars(s_.data() + start, s_.data() + pos_, n.f);
    // from_chars reports out of range for both overflow and underflow, and decimal_magnitude tells
    // them apart. For example, 1e400 has magnitude 400 and fails, while 1e-400 has magnitude -400
    // and becomes a zero with the written sign.
    if (r.ec == std::errc::result_out_of_range) {
      if (decimal_magnitude(s_.substr(start, pos_ - start)) > 0) return fail_here("number out of range");
      n.f = n.negative ? -0.0 : 0.0;  // too small for a double: zero
    } else if (r.ec != std::errc()) {
      return fail_here("invalid number");
    }
    return true;
  }

  // ---- values of field types ----------------------------------------------------------------

  // The value at the reader's position is not of the expected kind: read it for its
  // description and fail with the wrong-type text.
  bool wrong_type(std::string_view expected) {
    // A scalar that is not of the expected kind is read in full so that the message can describe
    // it, and the fault then points just after it. An array or object is not read; it is described
    // only by its kind, at its opening bracket.
    const int c = peek_ws();
    nlohmann::json found;
    switch (c) {
      case -1: return fail_peek("EOF while parsing a value");
      case 'n':
        if (!literal("null")) return false;
        break;
      case 't':
        if (!literal("true")) return false;
        found = true;
        break;
      case 'f':
        if (!literal("false")) return false;
        found = false;
        break;
      case '"': {
        std::string s;
        if (!string(s)) return false;
        found = std::move(s);
        break;
      }
      case '[': return fail_peek(json::invalid_type(nlohmann::json::array(), expected));
      case '{': return fail_peek(json::invalid_type(nlohmann::json::object(), expected));
      default:
        if (c == '-' || is_digit(static_cast<char>(c))) {
          Number n;
          if (!number(n)) return false;
          found = n.json();
          break;
        }
        return fail_peek("expected value");
    }
    return fail_here(json::invalid_type(found, expected));
  }

  bool read_text(std::string& out) {
    if (peek_ws() != '"') return wrong_type("a string");
    return string(out);
  }

  // null empties the optional; anything else must be a string.
  bool read_opt_text(OptText& out) {
    if (peek_ws() == 'n') {
      out.reset();
      return literal("null");
    }
    std::string s;
    if (!read_text(s)) return false;
    out = std::move(s);
    return true;
  }

  bool read_int(std::int64_t& out) {
    const int c = peek_ws();
    // Only a value that starts like a number is parsed; anything else fails with a wrong-type text
    // naming i64.
    if (c != '-' && !(c >= 0 && is_digit(static_cast<char>(c)))) return wrong_type("i64");
    Number n;
    if (!number(n)) return false;
    if (n.kind == Number::Int) {
      out = n.i;
      return true;
    }
    // A whole number above the int64 range is reported as an invalid value. A number written with
    // a fraction or an exponent, such as 1.5 or 1e3, is reported as the wrong type.
    if (n.kind == Number::UInt) return fail_here("invalid value: " + json::describe(n.json()) + ", expected i64");
    return fail_here(json::invalid_type(n.json(), "i64"));
  }

  bool read_opt_int(OptInt& out) {
    if (peek_ws() == 'n') {
      out.reset();
      return literal("null");
    }
    std::int64_t v = 0;
    if (!read_int(v)) return false;
    out = v;
    return true;
  }

  bool read_f64(double& out) {
    const int c = peek_ws();
    if (c != '-' && !(c >= 0 && is_digit(static_cast<char>(c)))) return wrong_type("f64");
    Number n;
    if (!number(n)) return false;
    switch (n.kind) {
      // An integer zero written as "-0" becomes -0.0, so the sign survives.
      case Number::Int: out = (n.i == 0 && n.negative) ? -0.0 : static_cast<double>(n.i); break;
      // Integers above the int64 range may be rounded to a nearby double.
      case Number::UInt: out = static_cast<double>(n.u); break;
      default: out = n.f;
    }
    return true;
  }

  // Any value, held as read; null gives absent.
  bool read_opt_json(std::optional<nlohmann::json>& out) {
    if (peek_ws() == 'n') {
      out.reset();
      return literal("null");
    }
    nlohmann::json v;
    if (!value(&v)) return false;
    out = std::move(v);
    return true;
  }

  // A whole value, kept in `out` or skipped when `out` is null.
  bool value(nlohmann::json* out) {
    const int c = peek_ws();
    switch (c) {
      case -1: return fail_peek("EOF while parsing a value");
      case 'n':
        if (out) *out = nullptr;
        return literal("null");
      case 't':
        if (out) *out = true;
        return literal("true");
      case 'f':
        if (out) *out = false;
        return literal("false");
      case '"': {
        std::string s;
        if (!string(s)) return false;
        if (out) *out = std::move(s);
        return true;
      }
      case '[': {
        // The empty array is stored before any element is read, so "[]" still yields an array.
        if (out) *out = nlohmann::json::array();
        return list([&] {
          if (!out) return value(nullptr);
          nlohmann::json item;
          if (!value(&item)) return false;
          out->push_back(std::move(item));
          return true;
        });
      }
      case '{': {
        if (out) *out = nlohmann::json::object();
        // k carries the key from on_key to the next on_value. A repeated key overwrites the
        // earlier value in *out, and in skip mode k is never filled.
        std::string k;
        return object(
            [&](std::string_view key) {
              if (out) k = key;
              return true;
            },
            [&] {
              if (!out) return value(nullptr);
              nlohmann::json item;
              if (!value(&item)) return false;
              (*out)[k] = std::move(item);
              return true;
            });
      }
      default:
        if (c == '-' || is_digit(static_cast<char>(c))) {
          Number n;
          if (!number(n)) return false;
          if (out) *out = n.json();
          return true;
        }
        return fail_peek("expected value");
    }
  }

  // ---- arrays and objects -------------------------------------------------------------------

  // Elements of the array at the reader's position, each read by `element`.
  template <class F>
  bool list(F&& element) {
    // Elements are separated by single commas. A comma followed by ']' fails as a trailing comma,
    // and running out of text inside the list fails with an EOF text.
    if (!enter()) return false;
    bool first = true;
    for (;;) {
      int c = peek_ws();
      if (c < 0) return fail_peek("EOF while parsing a list");
      if (c == ']') break;
      if (!first) {
        if (c != ',') return fail_peek("expected `,` or `]`");
        take();
        c = peek_ws();
        if (c == ']') return fail_peek("trailing comma");
        if (c < 0) return fail_peek("EOF while parsing a value");
      }
      first = false;
      if (!element()) return false;
    }
    // The closing bracket is taken and the depth lowered only on success.
    take();
    leave();
    return true;
  }

  // For each key of the object at the reader's position: `on_key(key)` between the key and
  // its colon (a record refuses a key met before there), then `on_value()` reads the value.
  template <class K, class V>
  bool object(K&& on_key, V&& on_value) {
    if (!enter()) return false;
    bool first = true;
    std::string key;
    for (;;) {
      int c = peek_ws();
      if (c < 0) return fail_peek("EOF while parsing an object");
      if (c == '}') break;
      if (!first) {
        if (c != ',') return fail_peek("expected `,` or `}`");
        take();
        c = peek_ws();
      }
      first = false;
      // A brace directly after a comma is a trailing comma. On the first pass a brace was already
      // taken above as an empty object.
      if (c == '}') return fail_peek("trailing comma");
      if (c < 0) return fail_peek("EOF while parsing a value");
      if (c != '"') return fail_peek("key must be a string");
      if (!string(key)) return false;
      // on_key runs before the colon is checked, so read_record reports a duplicate field at its
      // key.
      if (!on_key(std::string_view(key))) return false;
      c = peek_ws();
      if (c < 0) return fail_peek("EOF while parsing an object");
      if (c != ':') return fail_peek("expected `:`");
      take();
      if (!on_value()) return false;
    }
    take();
    leave();
    return true;
  }

  std::size_t pos() const { return pos_; }

 private:
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // Decimal exponent of a number's leading digit, to tell overflow from underflow.
  static long decimal_magnitude(std::string_view t) {
    // Returns the power of ten of the first nonzero digit: integer digits raise it, zeros after
    // the dot lower it, and the exponent is added. For example, "0.00123e-2" gives -3 - 2 = -5 and
    // "123e5" gives 2 + 5 = 7. An exponent too large for a long counts as ±100000, and all-zero
    // digits return -100000.
    if (!t.empty() && t.front() == '-') t.remove_prefix(1);
    long exp = 0;
    const auto e = t.find_first_of("eE");
    if (e != std::string_view::npos) {
      std::string_view es = t.substr(e + 1);
      if (!es.empty() && es.front() == '+') es.remove_prefix(1);
      long v = 0;
      const auto r = std::from_chars(es.data(), es.data() + es.size(), v);
      exp = r.ec == std::errc::result_out_of_range ? (es.front() == '-' ? -100000 : 100000) : v;
      t = t.substr(0, e);
    }
    const auto dot = t.find('.');
    const std::string_view whole = t.substr(0, dot);
    const std::string_view frac = dot == std::string_view::npos ? std::string_view{} : t.substr(dot + 1);
    const auto lead = whole.find_first_not_of('0');
    if (lead != std::string_view::npos) return exp + static_cast<long>(whole.size() - lead) - 1;
    const auto flead = frac.find_first_not_of('0');
    if (flead == std::string_view::npos) return -100000;  // zero
    return exp - static_cast<long>(flead) - 1;
  }

  // The text is only viewed, so it must outlive the Reader. pos_ is the index of the next byte not
  // yet taken.
  std::string_view s_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  // Set once, by the first call to fail_at.
  std::optional<Error> error_;
};

// ---- records --------------------------------------------------------------------------------

template <class Rec>
struct FieldSpec {
  std::string_view name;
  bool required;       // object form: a missing key fails the record
  bool may_end_early;  // array form: the array may end before this field
  // Reads the value at the reader's position into one member of the record.
  bool (*read)(Reader&, Rec&);
};

template <class Rec>
struct RecordSpec {
  std::string_view description;      // "struct HlRect"
  std::string_view seq_description;  // "struct HlRect with 4 elements"
  std::span<const FieldSpec<Rec>> fields;
};

// An object matches keys to fields, skips unknown keys and fails on a repeated field. An array
// fills fields in table order. Once the array has ended, each remaining field must allow it. For
// example, a MaterializeHighlight array of 11 elements leaves deleted_at unset, while 10 elements
// fail because updated_at cannot be left off.
template <class Rec>
bool read_record(Reader& r, Rec& rec, const RecordSpec<Rec>& spec) {
  const int c = r.peek_ws();
  const auto& fields = spec.fields;
  if (c == '{') {
    // seen has room for 16 fields; every table below has at most 12.
    std::array<bool, 16> seen{};
    // current is reset for each key. The value fields.size() means the key names no field, so its
    // value is skipped.
    std::size_t current = fields.size();
    const bool ok = r.object(
        [&](std::string_view key) {
          current = fields.size();
          for (std::size_t k = 0; k < fields.size(); ++k) {
            if (fields[k].name != key) continue;
            if (seen[k]) return r.fail_here("duplicate field `" + std::string(key) + "`");
            seen[k] = true;
            current = k;
            break;
          }
          return true;
        },
        [&] {
          if (current == fields.size()) return r.value(nullptr);  // not a field: skipped
          return fields[current].read(r, rec);
        });
    if (!ok) return false;
    // Required fields are checked only after the whole object has been read; the first missing one
    // in table order is named.
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (!seen[k] && fields[k].required) return r.fail_here("missing field `" + std::string(fields[k].name) + "`");
    }
    return true;
  }
  if (c == '[') {
    // Walked by hand rather than through list, because each position goes to a different field and
    // the length rules come from the table.
    if (!r.enter()) return false;
    bool ended = false;
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (!ended) {
        int p = r.peek_ws();
        if (p < 0) return r.fail_peek("EOF while parsing a list");
        if (p == ']') {
          ended = true;
        } else if (k > 0) {
          if (p != ',') return r.fail_peek("expected `,` or `]`");
          r.take();
          p = r.peek_ws();
          if (p == ']') return r.fail_peek("trailing comma");
          if (p < 0) return r.fail_peek("EOF while parsing a value");
        }
      }
      if (ended) {
        if (fields[k].may_end_early) continue;
        // The bracket is taken and the depth restored before failing, so the fault column is that
        // of the closing bracket.
        r.take();  // the closing bracket
        r.leave();
        return r.fail_here("invalid length " + std::to_string(k) + ", expected " + std::string(spec.seq_description));
      }
      if (!fields[k].read(r, rec)) return false;
    }
    // After the last field the array must end.
    int p = r.peek_ws();
    if (p == ']') {
      r.take();
      r.leave();
      return true;
    }
    if (p < 0) return r.fail_peek("EOF while parsing a list");
    // A comma after the last field followed by ']' gets the trailing-comma text; any further
    // element fails as trailing characters.
    if (p == ',') {
      r.take();
      if (r.peek_ws() == ']') return r.fail_peek("trailing comma");
    }
    return r.fail_peek("trailing characters");
  }
  // Neither '{' nor '[': the value is read to build a wrong-type text naming the struct.
  return r.wrong_type(spec.description);
}

template <class Rec>
bool read_record_list(Reader& r, std::vector<Rec>& out, const RecordSpec<Rec>& spec) {
  // Only an array is accepted, and the parsed records replace whatever out held.
  if (r.peek_ws() != '[') return r.wrong_type("a sequence");
  out.clear();
  return r.list([&] {
    Rec rec{};
    if (!read_record(r, rec, spec)) return false;
    out.push_back(std::move(rec));
    return true;
  });
}

// Each macro builds a captureless generic lambda that reads one member. It converts to the plain
// function pointer that FieldSpec stores, so one macro serves every record type.
#define TEXT(member) [](Reader& r, auto& x) { return r.read_text(x.member); }
#define OPT_TEXT(member) [](Reader& r, auto& x) { return r.read_opt_text(x.member); }
#define INT(member) [](Reader& r, auto& x) { return r.read_int(x.member); }
#define OPT_INT(member) [](Reader& r, auto& x) { return r.read_opt_int(x.member); }
#define F64(member) [](Reader& r, auto& x) { return r.read_f64(x.member); }

template <class Rec>
using Read = bool (*)(Reader&, Rec&);

// Field tables: name, required in object form, may be left out at the end of the array form.
const FieldSpec<HlRect> kHlRectFields[] = {
    {"x", true, false, Read<HlRect>(F64(x))},
    {"y", true, false, Read<HlRect>(F64(y))},
    {"w", true, false, Read<HlRect>(F64(w))},
    {"h", true, false, Read<HlRect>(F64(h))},
};
// All four fields are required, so the array form needs exactly four elements.
const RecordSpec<HlRect> kHlRect{"struct HlRect", "struct HlRect with 4 elements", kHlRectFields};

const FieldSpec<ExportDrawPoint> kPointFields[] = {
    {"x", true, false, Read<ExportDrawPoint>(F64(x))},
    {"y", true, false, Read<ExportDrawPoint>(F64(y))},
};
const RecordSpec<ExportDrawPoint> kPoint{"struct ExportDrawPoint", "struct ExportDrawPoint with 2 elements",
                                         kPointFields};

using MH = MaterializeHighlight;
// The first eight fields are required in object form. rects_json, note and updated_at may be
// absent from an object, and only deleted_at may be left off the end of an array.
const FieldSpec<MH> kHighlightFields[] = {
    {"id", true, false, Read<MH>(TEXT(id))},
    {"page", true, false, Read<MH>(INT(page))},
    {"color", true, false, Read<MH>(TEXT(color))},
    {"selected_text", true, false, Read<MH>(TEXT(selected_text))},
    {"position_x", true, false, Read<MH>(F64(position_x))},
    {"position_y", true, false, Read<MH>(F64(position_y))},
    {"position_w", true, false, Read<MH>(F64(position_w))},
    {"position_h", true, false, Read<MH>(F64(position_h))},
    {"rects_json", false, false, Read<MH>(OPT_TEXT(rects_json))},
    {"note", false, false, Read<MH>(OPT_TEXT(note))},
    {"updated_at", false, false, Read<MH>(OPT_TEXT(updated_at))},
    {"deleted_at", false, true, Read<MH>(OPT_TEXT(deleted_at))},
};
const RecordSpec<MH> kHighlight{"struct MaterializeHighlight", "struct MaterializeHighlight with 12 elements",
                                kHighlightFields};

using MN = MaterializeNote;
// Only id is required in object form. tags keeps any JSON value for materialize_note_tags to
// interpret later.
const FieldSpec<MN> kNoteFields[] = {
    {"id", true, false, Read<MN>(TEXT(id))},
    {"title", false, false, Read<MN>(OPT_TEXT(title))},
    {"content_markdown", false, false, Read<MN>(OPT_TEXT(content_markdown))},
    {"source_page", false, false, Read<MN>(OPT_INT(source_page))},
    {"tags", false, false, Read<MN>([](Reader& r, MN& x) { return r.read_opt_json(x.tags); })},
    {"updated_at", false, false, Read<MN>(OPT_TEXT(updated_at))},
    {"deleted_at", false, true, Read<MN>(OPT_TEXT(deleted_at))},
};
const RecordSpec<MN> kNote{"struct MaterializeNote", "struct MaterializeNote with 7 elements", kNoteFields};

using MF = MaterializeFlashcard;
const FieldSpec<MF> kFlashcardFields[] = {
    {"id", true, false, Read<MF>(TEXT(id))},
    {"source_highlight_id", true, false, Read<MF>(TEXT(source_highlight_id))},
    {"page", true, false, Read<MF>(INT(page))},
    {"front", true, false, Read<MF>(TEXT(front))},
    {"back", true, false, Read<MF>(TEXT(back))},
    {"confidence_level", false, true, Read<MF>(INT(confidence_level))},
    {"last_reviewed_at", false, true, Read<MF>(OPT_TEXT(last_reviewed_at))},
    {"updated_at", false, false, Read<MF>(OPT_TEXT(updated_at))},
    {"deleted_at", false, true, Read<MF>(OPT_TEXT(deleted_at))},
};
const RecordSpec<MF> kFlashcard{"struct MaterializeFlashcard", "struct MaterializeFlashcard with 9 elements",
                                kFlashcardFields};

using MP = MaterializePayload;
// All three lists are optional, so an empty object or an empty array gives a payload whose lists
// are all empty.
const FieldSpec<MP> kPayloadFields[] = {
    {"highlights", false, true, Read<MP>([](Reader& r, MP& x) { return read_record_list(r, x.highlights, kHighlight); })},
    {"notes", false, true, Read<MP>([](Reader& r, MP& x) { return read_record_list(r, x.notes, kNote); })},
    {"flashcards", false, true, Read<MP>([](Reader& r, MP& x) { return read_record_list(r, x.flashcards, kFlashcard); })},
};
const RecordSpec<MP> kPayload{"struct MaterializePayload", "struct MaterializePayload with 3 elements", kPayloadFields};

#undef TEXT
#undef OPT_TEXT
#undef INT
#undef OPT_INT
#undef F64

// Reads one value with `read`, then requires that only blanks follow it. Either failure returns
// the recorded fault, whose line and column refer to text.
template <class T, class F>
Result<T> read_whole(std::string_view text, F&& read) {
  Reader r(text);
  T out{};
  if (!read(r, out) || !r.finish()) return r.take_error();
  return out;
}

}  // namespace

Result<MaterializePayload> read_materialize_payload(std::string_view text) {
  return read_whole<MaterializePayload>(text, [](Reader& r, MaterializePayload& p) { return read_record(r, p, kPayload); });
}

Result<std::vector<HlRect>> read_hl_rects(std::string_view text) {
  return read_whole<std::vector<HlRect>>(text, [](Reader& r, auto& v) { return read_record_list(r, v, kHlRect); });
}

Result<std::vector<ExportDrawPoint>> read_export_draw_points(std::string_view text) {
  return read_whole<std::vector<ExportDrawPoint>>(text,
                                                  [](Reader& r, auto& v) { return read_record_list(r, v, kPoint); });
}

// Every element must be a string; null, numbers or nested values inside the list fail with a
// wrong-type text.
Result<std::vector<std::string>> read_text_list(std::string_view text) {
  return read_whole<std::vector<std::string>>(text, [](Reader& r, std::vector<std::string>& v) {
    if (r.peek_ws() != '[') return r.wrong_type("a sequence");
    return r.list([&] {
      std::string s;
      if (!r.read_text(s)) return false;
      v.push_back(std::move(s));
      return true;
    });
  });
}

// Tags may be a JSON array of strings or a string that holds such an array as text. A missing
// value, any other kind, an unreadable text or any non-string element gives an empty list rather
// than an error.
std::vector<std::string> materialize_note_tags(const std::optional<nlohmann::json>& tags) {
  if (!tags) return {};
  const nlohmann::json* list = &*tags;
  if (tags->is_string()) {
    auto from_text = read_text_list(tags->get_ref<const std::string&>());
    if (!from_text) return {};
    return std::move(*from_text);
  }
  if (!list->is_array()) return {};
  std::vector<std::string> out;
  for (const auto& t : *list) {
    if (!t.is_string()) return {};
    out.push_back(t.get<std::string>());
  }
  return out;
}

}  // namespace torvane
