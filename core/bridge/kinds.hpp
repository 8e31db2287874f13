// Argument and answer kinds of the command table, and the C++ types they decode to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/result.hpp"
#include "db/inputs.hpp"

namespace torvane {

// Only a forward declaration is needed, because Handle arguments are carried as App&.
class App;

// The argument kinds named by the ARG entries in commands.def. When a key is absent or null, the
// wrapper fills an Opt kind with nullopt instead of rejecting the call.
enum class Kind {
  Handle, Text, OptText, Int, OptInt, Float, OptFloat, Bool, OptBool,
  TextList, OptTextList, OutlineItems, Chunks, ByteList,
};

// The answer kinds; encode in wrapper.hpp maps each one to a ReplyKind and its body text.
enum class Answer { JsonText, Text, Null, Bool, Paths, Bytes };

// Primary templates are left undefined, so a kind without a specialization fails at compile time.
template <Kind K> struct ArgValue;
// Handle is never decoded from the payload; it is the App the call runs against.
template <> struct ArgValue<Kind::Handle> { using type = App&; };
template <> struct ArgValue<Kind::Text> { using type = std::string; };
template <> struct ArgValue<Kind::OptText> { using type = std::optional<std::string>; };
template <> struct ArgValue<Kind::Int> { using type = std::int64_t; };
template <> struct ArgValue<Kind::OptInt> { using type = std::optional<std::int64_t>; };
template <> struct ArgValue<Kind::Float> { using type = double; };
template <> struct ArgValue<Kind::OptFloat> { using type = std::optional<double>; };
template <> struct ArgValue<Kind::Bool> { using type = bool; };
template <> struct ArgValue<Kind::OptBool> { using type = std::optional<bool>; };
template <> struct ArgValue<Kind::TextList> { using type = std::vector<std::string>; };
template <> struct ArgValue<Kind::OptTextList> { using type = std::optional<std::vector<std::string>>; };
template <> struct ArgValue<Kind::OutlineItems> { using type = std::vector<OutlineItemInput>; };
template <> struct ArgValue<Kind::Chunks> { using type = std::vector<ChunkInput>; };
template <> struct ArgValue<Kind::ByteList> { using type = std::vector<std::uint8_t>; };

template <Answer A> struct AnswerValue;
template <> struct AnswerValue<Answer::JsonText> { using type = std::string; };
template <> struct AnswerValue<Answer::Text> { using type = std::string; };
// Null answers still need a value type for Result, so Unit stands in as an empty value.
template <> struct AnswerValue<Answer::Null> { using type = Unit; };
template <> struct AnswerValue<Answer::Bool> { using type = bool; };
template <> struct AnswerValue<Answer::Paths> { using type = std::vector<std::string>; };
template <> struct AnswerValue<Answer::Bytes> { using type = std::vector<std::uint8_t>; };

// A string usable as a template argument, so each argument's key is part of its type.
template <std::size_t N>
struct FixedString {
  // N counts the terminating NUL, and view() drops it, so "path" gives N = 5 and a view of length
  // 4.
  char chars[N]{};
  // The implicit constructor lets a string literal in a template argument deduce FixedString<N>,
  // which needs C++20 class-type template parameters.
  constexpr FixedString(const char (&s)[N]) {  // NOLINT: implicit by design
    for (std::size_t i = 0; i < N; ++i) chars[i] = s[i];
  }
  constexpr std::string_view view() const { return {chars, N - 1}; }
};

// The kind, key and decoded type all live in the type itself, so ArgDef<Kind::Text, "path"> and
// ArgDef<Kind::Text, "name"> are distinct types.
template <Kind K, FixedString Key>
struct ArgDef {
  static constexpr Kind kind = K;
  static constexpr std::string_view key = Key.view();
  using type = typename ArgValue<K>::type;
};

}  // namespace torvane
