/*
 * Turns single nlohmann::json values into the typed values command arguments need, failing with an
 * Error whose text names the value found and the type expected. The integer decoders tell
 * nlohmann's signed and unsigned number types apart and refuse values that do not fit, while the
 * float decoders take any numeric type. Lists go through list_of, so the first bad element fails
 * the whole list. nesting_depth scans raw request text before any parsing, so over-deep input can
 * be refused early.
 */
#include "bridge/decode.hpp"

#include <cmath>
#include <limits>

#include "bridge/json_text.hpp"

namespace torvane::decode {

using T = nlohmann::json::value_t;

Result<std::string> text(const nlohmann::json& v) {
  if (!v.is_string()) return Error{json::invalid_type(v, "a string")};
  return v.get<std::string>();
}

Result<std::int64_t> i64(const nlohmann::json& v) {
  if (v.type() == T::number_integer) return v.get<std::int64_t>();
  if (v.type() == T::number_unsigned) {
    const auto u = v.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(u);
    }
    return Error{"invalid value: " + json::describe(v) + ", expected i64"};
  }
  return Error{json::invalid_type(v, "i64")};
}

Result<double> f64(const nlohmann::json& v) {
  switch (v.type()) {
    // Integers are widened, so int64 values beyond 2^53 round to the nearest double.
    case T::number_integer: return static_cast<double>(v.get<std::int64_t>());
    case T::number_unsigned: return static_cast<double>(v.get<std::uint64_t>());
    case T::number_float: return v.get<double>();
    default: return Error{json::invalid_type(v, "f64")};
  }
}

Result<float> f32(const nlohmann::json& v) {
  switch (v.type()) {
    // Whole numbers go straight to the nearest float, not through a double.
    case T::number_integer: return static_cast<float>(v.get<std::int64_t>());
    case T::number_unsigned: return static_cast<float>(v.get<std::uint64_t>());
    case T::number_float: return static_cast<float>(v.get<double>());
    default: return Error{json::invalid_type(v, "f32")};
  }
}

Result<bool> boolean(const nlohmann::json& v) {
  if (!v.is_boolean()) return Error{json::invalid_type(v, "a boolean")};
  return v.get<bool>();
}

// For parsed text, nlohmann stores non-negative integers as unsigned, so the signed branch meets
// only negatives. -1 is therefore reported as an invalid value, not an invalid type, and 256 fails
// the range check.
Result<std::uint8_t> u8(const nlohmann::json& v) {
  if (v.type() == T::number_unsigned) {
    const auto u = v.get<std::uint64_t>();
    if (u <= 255) return static_cast<std::uint8_t>(u);
    return Error{"invalid value: " + json::describe(v) + ", expected u8"};
  }
  if (v.type() == T::number_integer) {
    return Error{"invalid value: " + json::describe(v) + ", expected u8"};
  }
  return Error{json::invalid_type(v, "u8")};
}

Result<std::vector<std::string>> text_list(const nlohmann::json& v) { return list_of<std::string>(v, text); }
Result<std::vector<float>> f32_list(const nlohmann::json& v) { return list_of<float>(v, f32); }
Result<std::vector<std::uint8_t>> byte_list(const nlohmann::json& v) { return list_of<std::uint8_t>(v, u8); }

// Counts the brackets outside strings. For example, "[[[" with limit 2 returns 3 at the third
// bracket without reading the rest, while "[\"[[[\"]" gives 1.
int nesting_depth(std::string_view s, int limit) {
  int depth = 0, deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (in_string) {
      // A backslash skips the next byte, so an escaped quotation mark does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) {
        deepest = depth;
        if (deepest > limit) return deepest;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace torvane::decode
