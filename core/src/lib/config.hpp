// The program's built-in identity and window description.
#pragma once

#include <string_view>

namespace torvane::config {

inline constexpr std::string_view kProductName = "Torvane";
inline constexpr std::string_view kVersion = "0.1.10";
inline constexpr std::string_view kIdentifier = "com.torvane.app";
inline constexpr std::string_view kPackageName = "torvane";
inline constexpr std::string_view kDeepLinkScheme = "torvane";

// The scheme and host under which the window loads the embedded interface.
inline constexpr std::string_view kAppScheme = "torvane-app";
inline constexpr std::string_view kAppOrigin = "torvane-app://localhost";

struct WindowConfig {
  std::string_view label = "main";
  std::string_view title = "Torvane";
  int width = 1280;
  int height = 800;
  int min_width = 960;
  int min_height = 600;
  // #19120a, shown before the page paints.
  double background_rgba[4] = {25 / 255.0, 18 / 255.0, 10 / 255.0, 1.0};
};

inline constexpr WindowConfig kMainWindow{};

}  // namespace torvane::config
