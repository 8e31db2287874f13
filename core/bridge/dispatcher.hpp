// The command bridge: finds a command by name, decodes its arguments, runs its body and
// encodes the answer. Transports (the window's scheme, the development server) call only this.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/kinds.hpp"
#include "bridge/result.hpp"

namespace torvane {

class App;

// Arguments as a call carries them: a JSON value (normally an object), or raw bytes.
struct Payload {
  bool is_bytes = false;
  nlohmann::json args;  // null when the call carried no argument object
  std::string bytes;
};

// Deepest JSON nesting accepted in an argument payload.
inline constexpr int kMaxArgNesting = 128;

// Parses a request body into a payload; refuses malformed or too deeply nested JSON.
Result<Payload> parse_payload(std::string_view body, bool is_bytes);

enum class ReplyKind { Json, Text, Null, Bool, Paths, Bytes };
std::string_view reply_kind_name(ReplyKind kind);

// The settled answer of one call. When ok, `body` is the answer as JSON text (raw bytes for
// ReplyKind::Bytes); otherwise it is the rejection text itself.
struct Reply {
  bool ok = false;
  ReplyKind kind = ReplyKind::Null;
  std::string body;
};

// Runs the command `name` when it exists and answers true; answers false, leaving `out` alone,
// for any other name.
bool command_dispatcher(App& app, std::string_view name, const Payload& payload, Reply& out);

// The full answer for a call: the dispatcher's, or "Command <name> not found".
Reply dispatch(App& app, std::string_view name, const Payload& payload);

// The table as data, for the interface's generated signatures and for tests.
struct ArgInfo {
  Kind kind;
  std::string_view key;
};
struct CommandInfo {
  std::string_view name;
  Answer answer;
  std::vector<ArgInfo> args;
};
const std::vector<CommandInfo>& command_table();
std::string_view kind_name(Kind kind);
std::string_view answer_name(Answer answer);

}  // namespace torvane
