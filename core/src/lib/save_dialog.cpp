/*
 * Opens a save dialog through the app's dialog service with no title, the preset passed through
 * preset_file_name and one filter; with no service it answers an error rather than a cancel.
 */
#include "src/lib/save_dialog.hpp"

#include <utility>

#include "src/lib/app.hpp"
#include "src/lib/file_names.hpp"

namespace torvane {

Result<std::optional<std::string>> ask_save_path(App& app, std::string_view preset, FileFilter filter) {
  DialogService* dialogs = app.dialogs();
  if (dialogs == nullptr) return Error{"no save dialog is available"};
  return dialogs->save_file("", preset_file_name(preset), {std::move(filter)});
}

}  // namespace torvane
