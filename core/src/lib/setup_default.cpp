// Start-up hook used until the database layer provides its own: only makes sure the data folder exists.
#include <filesystem>
#include <system_error>

#include "db/setup.hpp"
#include "src/lib/app.hpp"
#include "src/lib/fs_error.hpp"

namespace torvane {

__attribute__((weak)) Result<Unit> app_setup(App& app) {
  auto dir = app.app_data_dir();
  if (!dir) return std::move(dir).take_error();
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  if (ec) return Error{io_error_text(ec)};
  return Unit{};
}

}  // namespace torvane
