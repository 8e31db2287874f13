// The App of the development server: the same data folder rules as the program, no window.
#pragma once

#include <string>

#include "shell/shell_app.hpp"

namespace torvane {

class DevApp : public ShellApp {
 public:
  DevApp() : ShellApp(ShellKind::Devserver) {}
  void set_page_origin(std::string origin) { origin_ = std::move(origin); }
  const std::string& page_origin() const { return origin_; }

 private:
  std::string origin_;
};

}  // namespace torvane
