// File-system failures as the page sees them: the system's message and its error number.
#pragma once

#include <string>
#include <system_error>

namespace torvane {

inline std::string io_error_text(const std::error_code& ec) {
  return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

}  // namespace torvane
