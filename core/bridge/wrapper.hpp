// The wrapper every command shares: decodes the arguments in declaration order (the first
// failure wins and the body never runs), calls the body and encodes its answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "bridge/decode.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/json_text.hpp"
#include "bridge/kinds.hpp"

// GCC 12 reports optional<optional<T>> slots as maybe-uninitialized where they are not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace torvane::bridge {

// ---- decoding one argument --------------------------------------------------------------

template <class Def>
struct Slot {
  using type = std::optional<typename Def::type>;
};
// A Handle slot holds a pointer to the app, because std::optional cannot hold a reference.
template <FixedString Key>
struct Slot<ArgDef<Kind::Handle, Key>> {
  using type = App*;
};

// An empty return means success, and the slot is engaged only then; on failure the decoder's Error
// is returned and the slot stays empty.
template <class T, class F>
std::optional<Error> fill(std::optional<T>& slot, const nlohmann::json& v, F&& decoder) {
  auto r = decoder(v);
  if (!r) return std::move(r).take_error();
  slot.emplace(std::move(*r));
  return std::nullopt;
}

// Decodes a present, non-null (or, for required kinds, possibly null) value by its kind.
template <Kind K, class T>
std::optional<Error> decode_value(std::optional<T>& slot, const nlohmann::json& v) {
  // The if constexpr chain picks the decoder from the kind at compile time, so only the chosen
  // branch is instantiated for each slot type.
  if constexpr (K == Kind::Text) return fill(slot, v, decode::text);
  else if constexpr (K == Kind::Int) return fill(slot, v, decode::i64);
  else if constexpr (K == Kind::Float) return fill(slot, v, decode::f64);
  else if constexpr (K == Kind::Bool) return fill(slot, v, decode::boolean);
  else if constexpr (K == Kind::TextList) return fill(slot, v, decode::text_list);
  else if constexpr (K == Kind::ByteList) return fill(slot, v, decode::byte_list);
  else if constexpr (K == Kind::OutlineItems) {
    // Element decoding goes through outline_item_input_from_json and chunk_input_from_json, using
    // list_of.
    return fill(slot, v, [](const nlohmann::json& j) { return decode::list_of<OutlineItemInput>(j, outline_item_input_from_json); });
  } else if constexpr (K == Kind::Chunks) {
    return fill(slot, v, [](const nlohmann::json& j) { return decode::list_of<ChunkInput>(j, chunk_input_from_json); });
  } else {
    // Optional kinds: decoded as their required kind, wrapped once more.
    using Inner = typename T::value_type;
    std::optional<Inner> inner;
    // OptTextList is the only optional kind left for the final arm, and Handle never reaches this
    // function.
    constexpr Kind required = K == Kind::OptText    ? Kind::Text
                              : K == Kind::OptInt   ? Kind::Int
                              : K == Kind::OptFloat ? Kind::Float
                              : K == Kind::OptBool  ? Kind::Bool
                                                    : Kind::TextList;
    if (auto err = decode_value<required>(inner, v)) return err;
    slot.emplace(std::move(inner));
    return std::nullopt;
  }
}

// This lists the same five kinds that the mapping in decode_value handles.
constexpr bool is_optional(Kind k) {
  return k == Kind::OptText || k == Kind::OptInt || k == Kind::OptFloat || k == Kind::OptBool ||
         k == Kind::OptTextList;
}

template <class Def>
std::optional<Error> decode_arg(std::string_view cmd, App& app, const Payload& p, typename Slot<Def>::type& slot) {
  // A Handle reads nothing from the payload, so a command whose only argument is a Handle also
  // runs with a bytes payload.
  if constexpr (Def::kind == Kind::Handle) {
    slot = &app;
    return std::nullopt;
  } else {
    // Every other argument needs JSON, so a bytes payload rejects at the first such argument.
    if (p.is_bytes) {
      return Error{"command " + std::string(cmd) + " expected a value for key " + std::string(Def::key) +
                   " but the IPC call used a bytes payload"};
    }
    const nlohmann::json* value = nullptr;
    // Args that are not an object, such as null for a call without arguments, or an array, count
    // as having no keys. Required arguments then report a missing key.
    if (p.args.is_object()) {
      auto it = p.args.find(Def::key);
      if (it != p.args.end()) value = &*it;
    }
    if constexpr (is_optional(Def::kind)) {
      // An absent key and an explicit null both leave an engaged outer slot holding nullopt, so
      // the body receives nullopt. For a required kind, a null value goes on to the decoder, which
      // fails with "invalid type: null, expected a string" or similar.
      if (value == nullptr || value->is_null()) {
        slot.emplace(std::nullopt);
        return std::nullopt;
      }
    } else if (value == nullptr) {
      return Error{"command " + std::string(cmd) + " missing required key " + std::string(Def::key)};
    }
    return decode_value<Def::kind>(slot, *value);
  }
}

template <class S>
decltype(auto) unwrap(S& slot) {
  // By this point every slot is filled. Handle pointers are dereferenced to App&, and the other
  // values are moved out of their optionals.
  if constexpr (std::is_pointer_v<S>) return *slot;
  else return std::move(*slot);
}

// ---- encoding the answer -----------------------------------------------------------------

template <Answer A>
Reply encode(typename AnswerValue<A>::type&& v) {
  Reply r;
  r.ok = true;
  if constexpr (A == Answer::JsonText) {
    r.kind = ReplyKind::Json;
    // Both text answers carry a quoted JSON string as the body; only the kind differs.
    r.body = json::quoted(v);
  } else if constexpr (A == Answer::Text) {
    r.kind = ReplyKind::Text;
    r.body = json::quoted(v);
  } else if constexpr (A == Answer::Null) {
    r.kind = ReplyKind::Null;
    r.body = "null";
  } else if constexpr (A == Answer::Bool) {
    r.kind = ReplyKind::Bool;
    r.body = v ? "true" : "false";
  } else if constexpr (A == Answer::Paths) {
    r.kind = ReplyKind::Paths;
    // The paths form a JSON array of quoted strings: {"a","b"} gives ["a","b"], and an empty list
    // gives [].
    r.body.push_back('[');
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) r.body.push_back(',');
      json::append_quoted(r.body, v[i]);
    }
    r.body.push_back(']');
  } else {
    r.kind = ReplyKind::Bytes;
    // A bytes answer is the raw data itself, not JSON text.
    r.body.assign(reinterpret_cast<const char*>(v.data()), v.size());
  }
  return r;
}

// A rejection keeps the default Null kind, and its body is the error text itself.
inline Reply reject(std::string text) {
  Reply r;
  r.ok = false;
  r.body = std::move(text);
  return r;
}

// ---- the wrapper shared by all commands ---------------------------------------------------

template <Answer A, auto Body, class... Defs>
struct Wrapper {
  static Reply run(std::string_view cmd, App& app, const Payload& p) {
    // Value-initialised slots start as empty optionals or null pointers.
    std::tuple<typename Slot<Defs>::type...> slots{};
    std::optional<Error> failure;
    std::string_view failed_key;
    auto step = [&](auto def, auto& slot) {
      using Def = decltype(def);
      failure = decode_arg<Def>(cmd, app, p, slot);
      if (failure) failed_key = Def::key;
      return !failure;
    };
    // Arguments decode in declaration order; the first failure wins and the body never runs.
    bool decoded = std::apply([&](auto&... s) { return (step(Defs{}, s) && ...); }, slots);
    if (!decoded) {
      return reject("invalid args `" + std::string(failed_key) + "` for command `" + std::string(cmd) +
                    "`: " + failure->text);
    }
    // The body receives the unwrapped slots in declaration order, matching its parameter list from
    // commands.def.
    auto result = std::apply([](auto&... s) { return Body(unwrap(s)...); }, slots);
    // An error from the body is passed on unchanged, without the "invalid args" prefix.
    if (!result) return reject(result.error());
    return encode<A>(std::move(*result));
  }
};


}  // namespace torvane::bridge

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
