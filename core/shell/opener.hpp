// Outside addresses open with the system's default handler, never in the web view and never
// through a shell.
#pragma once

#include <string>
#include <string_view>

#include "bridge/result.hpp"

namespace torvane {

// True for the schemes the page may hand to the system: http, https, mailto and tel.
bool is_outside_link(std::string_view uri);

// Opens `uri` with the system's handler; refuses any other scheme.
Result<Unit> open_with_system(const std::string& uri);

}  // namespace torvane
