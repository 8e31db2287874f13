/*
 * Builds a constexpr table of entries from commands.def, each pairing a command name with the
 * Wrapper instantiation that decodes its arguments, calls its body and encodes the answer. A
 * compile-time index groups the entries by name length, so a lookup compares only names of equal
 * length with memcmp. dispatch adds the not-found rejection on top of command_dispatcher.
 * parse_payload turns a request body into a Payload, checking nesting depth before nlohmann sees
 * the text. The same def file also yields command_table, a runtime description in the same order.
 */
#include "bridge/dispatcher.hpp"

#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <tuple>

#include "bridge/bodies.hpp"
#include "bridge/decode.hpp"
#include "bridge/json_text.hpp"
#include "bridge/wrapper.hpp"

namespace torvane {
namespace {

using bridge::Wrapper;
using bridge::reject;

using WrapperFn = Reply (*)(std::string_view, App&, const Payload&);

// name views the literal produced by #name, so it lives for the whole program.
struct Entry {
  std::string_view name;
  WrapperFn run;
};

#define ARG(kind, key) ArgDef<Kind::kind, #key>
// Each COMMAND line of the def file expands to one Entry, with its ARG list becoming the Wrapper's
// ArgDef types.
#define COMMAND(name, answer, ...) Entry{#name, &Wrapper<Answer::answer, &commands::name, __VA_ARGS__>::run},
constexpr Entry kEntries[] = {
#include "bridge/commands.def"
};
#undef COMMAND
#undef ARG

constexpr std::size_t kCount = std::size(kEntries);
// These bounds size the index, and the static_assert below checks every name against them.
constexpr std::size_t kMinLen = 7, kMaxLen = 35;

// Entries grouped by name length, so a name is compared only with names of its own length.
struct LengthIndex {
  // order holds entry indices grouped by length; a byte is enough since there are 80 entries.
  // start[len] is the first position for length len and start[len+1] is its end, which is why
  // start has kMaxLen + 2 slots.
  std::array<std::uint8_t, kCount> order{};
  std::array<std::uint8_t, kMaxLen + 2> start{};
};

// A counting pass over lengths 0 to 35 keeps table order within each length. For names of lengths
// 9, 7 and 9, it gives order {1, 0, 2}, start[7]=0, start[8]=1, start[9]=1 and start[10]=3.
constexpr LengthIndex build_index() {
  LengthIndex idx{};
  std::size_t pos = 0;
  for (std::size_t len = 0; len <= kMaxLen; ++len) {
    idx.start[len] = static_cast<std::uint8_t>(pos);
    for (std::size_t i = 0; i < kCount; ++i) {
      if (kEntries[i].name.size() == len) idx.order[pos++] = static_cast<std::uint8_t>(i);
    }
  }
  idx.start[kMaxLen + 1] = static_cast<std::uint8_t>(pos);
  return idx;
}

constexpr LengthIndex kIndex = build_index();

static_assert(kCount == 80, "the page's command set has 80 commands");
// A name outside 7 to 35 bytes would never be placed, leaving the final position below kCount.
static_assert(kIndex.start[kMaxLen + 1] == kCount, "every command name is 7 to 35 bytes long");

}  // namespace

bool command_dispatcher(App& app, std::string_view name, const Payload& payload, Reply& out) {
  const std::size_t len = name.size();
  // Lengths outside the range cannot match, and the check also keeps start[len + 1] inside the
  // array.
  if (len < kMinLen || len > kMaxLen) return false;
  for (std::size_t k = kIndex.start[len]; k < kIndex.start[len + 1]; ++k) {
    const Entry& e = kEntries[kIndex.order[k]];
    // Both names have length len, so comparing len bytes decides equality.
    if (std::memcmp(e.name.data(), name.data(), len) == 0) {
      out = e.run(e.name, app, payload);
      return true;
    }
  }
  return false;
}

Reply dispatch(App& app, std::string_view name, const Payload& payload) {
  Reply out;
  if (!command_dispatcher(app, name, payload, out)) out = reject("Command " + std::string(name) + " not found");
  return out;
}

Result<Payload> parse_payload(std::string_view body, bool is_bytes) {
  Payload p;
  if (is_bytes) {
    p.is_bytes = true;
    // A bytes payload keeps the body unparsed, and args stays null.
    p.bytes.assign(body);
    return p;
  }
  // A call without an argument object has no keys.
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return p;
  // The plain text scan refuses input nested beyond the limit before nlohmann parses any of it.
  if (decode::nesting_depth(body, kMaxArgNesting) > kMaxArgNesting) {
    return Error{"the command's arguments are nested deeper than " + std::to_string(kMaxArgNesting) + " levels"};
  }
  try {
    p.args = nlohmann::json::parse(body.begin(), body.end());
  } catch (const nlohmann::json::parse_error& e) {
    // The parser's own message becomes the rejection text.
    return Error{e.what()};
  }
  return p;
}

std::string_view reply_kind_name(ReplyKind kind) {
  switch (kind) {
    case ReplyKind::Json: return "json";
    case ReplyKind::Text: return "text";
    case ReplyKind::Null: return "null";
    case ReplyKind::Bool: return "bool";
    case ReplyKind::Paths: return "paths";
    case ReplyKind::Bytes: return "bytes";
  }
  // Values outside the enumerators fall through each switch to these defaults.
  return "null";
}

std::string_view kind_name(Kind k) {
  switch (k) {
    case Kind::Handle: return "Handle";
    case Kind::Text: return "Text";
    case Kind::OptText: return "OptText";
    case Kind::Int: return "Int";
    case Kind::OptInt: return "OptInt";
    case Kind::Float: return "Float";
    case Kind::OptFloat: return "OptFloat";
    case Kind::Bool: return "Bool";
    case Kind::OptBool: return "OptBool";
    case Kind::TextList: return "TextList";
    case Kind::OptTextList: return "OptTextList";
    case Kind::OutlineItems: return "OutlineItems";
    case Kind::Chunks: return "Chunks";
    case Kind::ByteList: return "ByteList";
  }
  return "";
}

std::string_view answer_name(Answer a) {
  switch (a) {
    case Answer::JsonText: return "JsonText";
    case Answer::Text: return "Text";
    case Answer::Null: return "Null";
    case Answer::Bool: return "Bool";
    case Answer::Paths: return "Paths";
    case Answer::Bytes: return "Bytes";
  }
  return "";
}

const std::vector<CommandInfo>& command_table() {
  // The table is built once on first use from the same def file, so it lists commands in the same
  // order as kEntries.
  static const std::vector<CommandInfo> table = {
#define ARG(kind, key) ArgInfo{Kind::kind, #key}
#define COMMAND(name, answer, ...) CommandInfo{#name, Answer::answer, {__VA_ARGS__}},
#include "bridge/commands.def"
#undef COMMAND
#undef ARG
  };
  return table;
}

}  // namespace torvane
