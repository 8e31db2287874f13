// The application-data folder and folder creation.
#include <filesystem>
#include <system_error>

#include "bridge/bodies.hpp"
#include "db/utf8.hpp"
#include "src/lib/app.hpp"
#include "src/lib/fs_error.hpp"

namespace torvane::commands {

Result<std::string> get_app_data_dir(App& app) {
  auto dir = app.app_data_dir();
  if (!dir) return std::move(dir).take_error();
  // The page gets text: bytes of the path that are not UTF-8 become U+FFFD.
  return db::utf8_lossy(dir->native());
}

Result<Unit> create_dir_if_not_exists(std::string path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return Error{io_error_text(ec)};
  return Unit{};
}

}  // namespace torvane::commands
