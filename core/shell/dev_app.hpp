// The App of the development server: the same data folder rules as the program, no window.
#pragma once

#include <string>

#include "src/lib/app.hpp"

namespace torvane {

class DevApp : public App {
 public:
  void set_page_origin(std::string origin) { origin_ = std::move(origin); }
  const std::string& page_origin() const { return origin_; }

 private:
  std::string origin_;
};

}  // namespace torvane
