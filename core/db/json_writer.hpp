// The one compact JSON writer of records: no blanks, keys in record order, every key
// present (null for no value), floats by json::append_float. Everything is appended to one
// growing std::string; numbers go through std::to_chars, so nothing depends on the locale.
//
//   std::string out;
//   db::ObjectWriter(out).field("id", deck.id).field("name", deck.name).end();
//   db::to_json(std::vector<Deck>{...})   // "[{...},{...}]", "[]" when empty
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "bridge/json_text.hpp"

namespace torvane::db {

namespace detail {
template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type {};
template <class T> struct is_vector : std::false_type {};
template <class T, class A> struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T> struct is_array : std::false_type {};
template <class T, std::size_t N> struct is_array<std::array<T, N>> : std::true_type {};
}  // namespace detail

template <class T>
void write_value(std::string& out, const T& v);

// Bytes as a list of numbers 0..255 (embeddings): the hot path of chunk lists, written from a
// table straight into the buffer.
void write_byte_list(std::string& out, std::span<const std::uint8_t> bytes);

template <class Seq>
void write_list(std::string& out, const Seq& items) {
  out.push_back('[');
  bool first = true;
  for (const auto& item : items) {
    if (!first) out.push_back(',');
    first = false;
    write_value(out, item);
  }
  out.push_back(']');
}

// Texts, integers, floats, booleans, optionals (null when empty), vectors and arrays (as
// lists) and records (through their write_json overload, found by argument-dependent lookup).
template <class T>
void write_value(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    json::append_int(out, static_cast<std::int64_t>(v));
  } else if constexpr (std::is_floating_point_v<T>) {
    json::append_float(out, static_cast<double>(v));
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    json::append_quoted(out, std::string_view(v));
  } else if constexpr (std::is_same_v<T, std::nullopt_t>) {
    out += "null";
  } else if constexpr (detail::is_optional<T>::value) {
    if (v) write_value(out, *v);
    else out += "null";
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    write_byte_list(out, v);
  } else if constexpr (detail::is_vector<T>::value || detail::is_array<T>::value) {
    write_list(out, v);
  } else {
    write_json(out, v);
  }
}

// Writes one object field by field; keys are the record's own names and need no escaping.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) { out_.push_back('{'); }
  template <class T>
  ObjectWriter& field(std::string_view key, const T& value) {
    if (!first_) out_.push_back(',');
    first_ = false;
    out_.push_back('"');
    out_.append(key);
    out_.append("\":");
    write_value(out_, value);
    return *this;
  }
  void end() { out_.push_back('}'); }

 private:
  std::string& out_;
  bool first_ = true;
};

// The JSON text of one value: a record, a list of records, a list of texts, ...
template <class T>
std::string to_json(const T& v) {
  std::string out;
  write_value(out, v);
  return out;
}

}  // namespace torvane::db
