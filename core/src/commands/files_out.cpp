// Files the interface builds itself and the user places with the save dialog, and showing a
// saved file in the file manager.
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/bodies.hpp"
#include "src/lib/app.hpp"
#include "src/lib/atomic_file.hpp"
#include "src/lib/file_manager.hpp"
#include "src/lib/save_dialog.hpp"

namespace torvane::commands {

namespace {

// Asks for a path and writes `bytes` there; "" when the user cancelled.
Result<std::string> save_through_dialog(App& app, const std::string& default_filename, FileFilter filter,
                                        std::string_view bytes) {
  auto path = ask_save_path(app, default_filename, std::move(filter));
  if (!path) return std::move(path).take_error();
  if (!*path) return std::string();
  if (auto w = replace_file_atomically(**path, bytes); !w) return std::move(w).take_error();
  return std::move(**path);
}

}  // namespace

Result<std::string> save_text_file(App& app, std::string defaultFilename, std::string content,
                                   std::optional<std::string> filterLabel, std::optional<std::string> filterExt) {
  FileFilter filter{filterLabel.value_or("JSON Files"), {filterExt.value_or("json")}};
  return save_through_dialog(app, defaultFilename, std::move(filter), content);
}

Result<std::string> save_binary_file(App& app, std::string defaultFilename, std::vector<std::uint8_t> bytes) {
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return save_through_dialog(app, defaultFilename, FileFilter{"PDF Files", {"pdf"}}, view);
}

Result<Unit> reveal_in_folder(std::string path) {
  // Only a file this program could have saved: an absolute path to an existing regular file.
  const std::filesystem::path p(path);
  if (!p.is_absolute()) return Error{"not an absolute path: " + path};
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return Error{"no such file: " + path};
  if (!S_ISREG(st.st_mode)) return Error{"not a file: " + path};
  return show_in_file_manager(path);
}

}  // namespace torvane::commands
