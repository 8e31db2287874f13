// Declarations of every command body, one per line of commands.def. Each area defines its
// bodies in src/commands/<area>.cpp; a body not yet defined there falls back to stubs.cpp.
#pragma once

#include "bridge/kinds.hpp"

namespace torvane::commands {

#define ARG(kind, key) ArgValue<Kind::kind>::type
#define COMMAND(name, answer, ...) Result<AnswerValue<Answer::answer>::type> name(__VA_ARGS__);
#include "bridge/commands.def"
#undef COMMAND
#undef ARG

}  // namespace torvane::commands
