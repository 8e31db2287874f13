// The shell's facility operations that the page may call besides the program's own commands
// (key-value store, dialogs, links, updater, restart), under the window's permission table.
// Transports route `POST /facility/<facility>/<operation>` here.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/dispatcher.hpp"

namespace torvane {

class App;
class DialogService;
class SecretProtector;

class FacilityHost {
 public:
  using Done = std::function<void(Reply)>;
  virtual ~FacilityHost() = default;
  // Settles `done` exactly once, on any thread. An operation outside the permission table is
  // refused with the permission error and never reaches its facility.
  virtual void call(std::string_view facility, std::string_view operation, Payload args, Done done) = 0;
};

// Which program the services are made for: the window, or the development server (no desktop).
enum class ShellKind { Window, Devserver };

// The desktop services of the running program, made once at start-up in this order: secret
// protection, dialogs, then the facility host (which may use both through `app`). The
// definitions in facilities_default.cpp offer nothing (no secrets, no dialogs, every facility
// operation refused); the facilities' own definitions replace them at link time.
std::unique_ptr<SecretProtector> make_secret_protector(App& app, ShellKind kind);
std::unique_ptr<DialogService> make_dialog_service(App& app, ShellKind kind);
std::unique_ptr<FacilityHost> make_facility_host(App& app, ShellKind kind);

// The command line of a start, without the program's own path: once for this process's own
// start (at_start, before the window exists), and in the running instance for every later start
// that handed its arguments over. Deep links arrive here; events go out through app.events().
void handle_command_line(App& app, const std::vector<std::string>& args, bool at_start);

// The refusal of an operation the permission table does not grant.
std::string facility_not_allowed_text(std::string_view facility, std::string_view operation);

}  // namespace torvane
