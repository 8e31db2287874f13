// The desktop program: GtkApplication with the one WebKitWebView window "main" showing the
// embedded interface, the setup hook run once after the window exists, and the page's
// transport served on the command thread.
#pragma once

#include <functional>
#include <string>

#include "bridge/result.hpp"

namespace torvane {

class App;
class AssetTable;

using SetupHook = std::function<Result<Unit>(App&)>;

struct DesktopOptions {
  const AssetTable* assets = nullptr;
  SetupHook setup;
  // Started by WebKitWebDriver: the driver's session creates the web view.
  bool automation = false;
  int argc = 0;
  char** argv = nullptr;
};

// Runs the event loop until the window closes. Answers the process's exit code: 0 when the user
// closed the window, 101 after a fatal error (its message already written to standard error).
int run_desktop(const DesktopOptions& options);

// TORVANE_TRACE_STARTUP=1 writes the moments of start-up (CLOCK_MONOTONIC, microseconds) to
// standard error, for the start-up benchmark.
void startup_trace(const char* what);

// The text of a failed setup hook.
std::string setup_failure_text(const std::string& error);

}  // namespace torvane
