// Showing a file in the user's file manager, over D-Bus and GIO only (never a shell).
#pragma once

#include <string>

#include "bridge/result.hpp"

namespace torvane {

// Asks the file manager (org.freedesktop.FileManager1 ShowItems) to show `path` selected; where
// none answers, opens the containing folder with the system's handler for folders.
Result<Unit> show_in_file_manager(const std::string& path);

}  // namespace torvane
