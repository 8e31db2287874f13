// Showing a saved file in the user's file manager, through D-Bus and GIO (never a shell).
#pragma once

#include <string>

#include "bridge/result.hpp"

namespace torvane {

// Shows `path` selected in the file manager (org.freedesktop.FileManager1 ShowItems), or opens
// its containing folder where no file manager answers that call.
Result<Unit> reveal_in_folder(const std::string& path);

}  // namespace torvane
