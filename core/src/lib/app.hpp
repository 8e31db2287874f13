// What a command body may ask of the running program: where its data lives and the
// services that need the desktop (dialogs, events). Bodies never see GTK or the transport.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bridge/result.hpp"

namespace torvane {

class DialogService;    // src/lib/dialogs.hpp
class EventSink;        // src/lib/events.hpp
class SecretProtector;  // src/lib/secrets.hpp

class App {
 public:
  virtual ~App() = default;

  // The per-user application-data folder ($XDG_DATA_HOME/com.torvane.app), or "unknown path".
  virtual Result<std::filesystem::path> app_data_dir() const;

  // Services of the desktop; null where the running program has none (a unit test).
  virtual DialogService* dialogs() { return nullptr; }
  virtual EventSink* events() { return nullptr; }
  virtual SecretProtector* secrets() { return nullptr; }
};

// The data folder as the environment gives it: XDG_DATA_HOME, else HOME/.local/share, plus the identifier.
Result<std::filesystem::path> default_app_data_dir();

}  // namespace torvane
