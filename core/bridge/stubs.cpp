// Fallback bodies: weak definitions that the real ones in src/commands override at link time.
// A command whose body is not part of this build rejects with a text that names it.
#include "bridge/bodies.hpp"

namespace torvane::commands {

#define ARG(kind, key) ArgValue<Kind::kind>::type
#define COMMAND(name, answer, ...)                                                  \
  __attribute__((weak)) Result<AnswerValue<Answer::answer>::type> name(__VA_ARGS__) { \
    return Error{"command " #name " is not available in this build"};              \
  }
#include "bridge/commands.def"
#undef COMMAND
#undef ARG

}  // namespace torvane::commands
