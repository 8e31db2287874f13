// This process's own executable and arguments, as they were when first asked (an update may
// replace the file later; a restart must still find it).
#pragma once

#include <string>
#include <vector>

#include "bridge/result.hpp"

namespace torvane {

// The executable's path; call once early so the path is kept before anything replaces the file.
const std::string& self_executable();
// The arguments after the program's path.
const std::vector<std::string>& self_arguments();

// Starts this program anew in this process: the same executable (as it was at start, even if an
// update replaced the file since) with the same arguments except a start-up link, which this
// run has handled already. Answers only on failure.
Result<Unit> restart_self();

}  // namespace torvane
