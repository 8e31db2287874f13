// The setup hook run once at start-up, before any command is served.
#pragma once

#include <string>
#include <string_view>

#include "bridge/result.hpp"

namespace torvane {

class App;

// Creates the data folder and brings torvane.db up to date. Only the folder, opening the file
// and the schema batch can fail it; every later step ignores its own failures.
Result<Unit> app_setup(App& app);

// What start-up prints before it exits with code 101 when app_setup fails.
std::string setup_failure_message(std::string_view error);

}  // namespace torvane
