// The shell's facility operations that the page may call besides the program's own commands
// (key-value store, dialogs, links, updater, restart), under the window's permission table.
// Transports route `POST /facility/<facility>/<operation>` here.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "bridge/dispatcher.hpp"

namespace torvane {

class App;

class FacilityHost {
 public:
  using Done = std::function<void(Reply)>;
  virtual ~FacilityHost() = default;
  // Settles `done` exactly once, on any thread. An operation outside the permission table is
  // refused with the permission error and never reaches its facility.
  virtual void call(std::string_view facility, std::string_view operation, Payload args, Done done) = 0;
};

}  // namespace torvane
