// Decoding of single JSON values into the argument and field types of commands, with the
// error texts the page sees (after the bridge's "invalid args ..." prefix).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/json_text.hpp"
#include "bridge/result.hpp"

namespace torvane::decode {

Result<std::string> text(const nlohmann::json& v);
Result<std::int64_t> i64(const nlohmann::json& v);
Result<double> f64(const nlohmann::json& v);
Result<float> f32(const nlohmann::json& v);
Result<bool> boolean(const nlohmann::json& v);
Result<std::uint8_t> u8(const nlohmann::json& v);
Result<std::vector<std::string>> text_list(const nlohmann::json& v);
Result<std::vector<float>> f32_list(const nlohmann::json& v);
Result<std::vector<std::uint8_t>> byte_list(const nlohmann::json& v);

// A JSON array decoded element by element; the first failing element fails the whole list.
template <class Elem, class F>
Result<std::vector<Elem>> list_of(const nlohmann::json& v, F&& element) {
  if (!v.is_array()) return Error{json::invalid_type(v, "a sequence")};
  std::vector<Elem> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    auto r = element(item);
    if (!r) return std::move(r).take_error();
    out.push_back(std::move(*r));
  }
  return out;
}

// Depth of the deepest array or object in `text` (strings are skipped), stopping early past `limit`.
int nesting_depth(std::string_view text, int limit);

}  // namespace torvane::decode
