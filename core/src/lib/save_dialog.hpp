// The save dialog as the save and export commands open it: one file-type filter, the name box
// preset (cut to a bare file name), no title or starting folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bridge/result.hpp"
#include "src/lib/dialogs.hpp"

namespace torvane {

class App;

// The chosen path, or nothing when the user cancelled; an error when the program has no dialogs.
Result<std::optional<std::string>> ask_save_path(App& app, std::string_view preset, FileFilter filter);

}  // namespace torvane
