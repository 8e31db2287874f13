/*
 * Turns JSON list elements sent by the page into ChunkInput and OutlineItemInput records. Each
 * record type has one static table of Field entries, built on first use, that pairs a key with a
 * decoder writing one member. The same table drives both forms: objects are matched by key and
 * arrays by position, so table order is the element order. The first decoder error stops the
 * record and is returned as it came.
 */
#include "db/inputs.hpp"

#include <array>
#include <functional>
#include <string_view>

#include "bridge/decode.hpp"
#include "bridge/json_text.hpp"

namespace torvane {
namespace {

// One field of a record: its name, whether it may be left out, and how a JSON value fills it.
template <class Rec>
struct Field {
  std::string_view name;
  bool optional;
  std::function<std::optional<Error>(Rec&, const nlohmann::json&)> read;
};

// Wraps a decoder that returns a Result into a setter for one member pointer. The member is
// written only after a successful decode.
template <class Rec, class V, class F>
Field<Rec> field(std::string_view name, V Rec::*member, F decoder, bool optional = false) {
  return {name, optional, [member, decoder](Rec& rec, const nlohmann::json& v) -> std::optional<Error> {
            auto r = decoder(v);
            if (!r) return std::move(r).take_error();
            rec.*member = std::move(*r);
            return std::nullopt;
          }};
}

// Decoder for optional text: JSON null gives an empty optional, and anything else must decode as
// text, with that decoder's error passed through.
Result<std::optional<std::string>> text_or_null(const nlohmann::json& v) {
  if (v.is_null()) return std::optional<std::string>{};
  auto r = decode::text(v);
  if (!r) return std::move(r).take_error();
  return std::optional<std::string>{std::move(*r)};
}

const std::vector<Field<ChunkInput>>& chunk_fields() {
  static const std::vector<Field<ChunkInput>> f = {
      field("id", &ChunkInput::id, decode::text),
      field("source_id", &ChunkInput::source_id, decode::text),
      field("chunk_index", &ChunkInput::chunk_index, decode::i64),
      field("page", &ChunkInput::page, decode::i64),
      field("content", &ChunkInput::content, decode::text),
      field("embedding", &ChunkInput::embedding, decode::f32_list),
  };
  return f;
}

// parent_id is the only optional entry. In object form it may be absent or null, and both leave no
// parent; in array form it still needs its slot.
const std::vector<Field<OutlineItemInput>>& outline_fields() {
  static const std::vector<Field<OutlineItemInput>> f = {
      field("id", &OutlineItemInput::id, decode::text),
      field("pdf_id", &OutlineItemInput::pdf_id, decode::text),
      field("parent_id", &OutlineItemInput::parent_id, text_or_null, true),
      field("title", &OutlineItemInput::title, decode::text),
      field("page", &OutlineItemInput::page, decode::i64),
      field("order_index", &OutlineItemInput::order_index, decode::i64),
      field("source", &OutlineItemInput::source, decode::text),
  };
  return f;
}

// Keys that name no field are passed over. After all keys are seen, the first required field that
// never appeared, in table order, fails the record. For example, an empty object for ChunkInput
// fails with "missing field `id`".
template <class Rec>
Result<Rec> from_map(const nlohmann::json& object, const std::vector<Field<Rec>>& fields) {
  Rec rec{};
  std::vector<bool> seen(fields.size(), false);
  // The object keeps its keys in ascending byte order; that is the order they are examined in.
  for (const auto& [key, value] : object.items()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].name != key) continue;
      if (auto err = fields[i].read(rec, value)) return std::move(*err);
      seen[i] = true;
      break;
    }
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i] && !fields[i].optional) return Error{"missing field `" + std::string(fields[i].name) + "`"};
  }
  return rec;
}

// A short array fails at the first index past its end. For example, 4 elements for ChunkInput give
// "invalid length 4, expected struct ChunkInput with 6 elements". Extra elements are checked only
// after every field has decoded, so a decode error is reported before a length error.
template <class Rec>
Result<Rec> from_seq(const nlohmann::json& array, const std::vector<Field<Rec>>& fields, std::string_view struct_name) {
  Rec rec{};
  const std::size_t n = array.size();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i >= n) {
      return Error{"invalid length " + std::to_string(n) + ", expected struct " + std::string(struct_name) + " with " +
                   std::to_string(fields.size()) + " elements"};
    }
    if (auto err = fields[i].read(rec, array[i])) return std::move(*err);
  }
  if (n > fields.size()) return Error{"invalid length " + std::to_string(n) + ", expected fewer elements in array"};
  return rec;
}

// Any value that is neither an object nor an array, such as a number or null, is refused with the
// shared wrong-type text naming the struct.
template <class Rec>
Result<Rec> from_json(const nlohmann::json& v, const std::vector<Field<Rec>>& fields, std::string_view struct_name) {
  if (v.is_object()) return from_map(v, fields);
  if (v.is_array()) return from_seq(v, fields, struct_name);
  return Error{json::invalid_type(v, "struct " + std::string(struct_name))};
}

}  // namespace

Result<ChunkInput> chunk_input_from_map(const nlohmann::json& o) { return from_map(o, chunk_fields()); }
Result<ChunkInput> chunk_input_from_seq(const nlohmann::json& a) { return from_seq(a, chunk_fields(), "ChunkInput"); }
Result<OutlineItemInput> outline_item_input_from_map(const nlohmann::json& o) { return from_map(o, outline_fields()); }
Result<OutlineItemInput> outline_item_input_from_seq(const nlohmann::json& a) {
  return from_seq(a, outline_fields(), "OutlineItemInput");
}
Result<ChunkInput> chunk_input_from_json(const nlohmann::json& v) { return from_json(v, chunk_fields(), "ChunkInput"); }
Result<OutlineItemInput> outline_item_input_from_json(const nlohmann::json& v) {
  return from_json(v, outline_fields(), "OutlineItemInput");
}

}  // namespace torvane
