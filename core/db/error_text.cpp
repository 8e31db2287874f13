#include "db/error_text.hpp"

#include <string_view>

namespace torvane::db {

std::string json_error_text(const nlohmann::json::exception& e) {
  std::string_view msg = e.what();
  // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." -> "parse error at ..."
  if (!msg.empty() && msg.front() == '[') {
    const auto close = msg.find("] ");
    if (close != std::string_view::npos) msg.remove_prefix(close + 2);
  }
  return std::string(msg);
}

}  // namespace torvane::db
