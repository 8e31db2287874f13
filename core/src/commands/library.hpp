// Helpers of the library commands that tests reach directly.
#pragma once

#include <string>
#include <string_view>

namespace torvane::commands {

// The name a newly added PDF is shown under: the last normal component of its path. Only "/"
// separates (a backslash is an ordinary character of a Linux file name); empty and "."
// components are skipped, so a trailing "/" names the component before it. A path without such
// a component (empty, "/", or ending in "..") is named "unknown.pdf".
std::string file_name_of_path(std::string_view path);

}  // namespace torvane::commands
