// The setup hook run once at start-up, before any command is served.
#pragma once

#include "bridge/result.hpp"

namespace torvane {

class App;

// Creates the data folder and brings torvane.db up to date. Only the folder, opening the file
// and the schema batch can fail it; every later step ignores its own failures.
Result<Unit> app_setup(App& app);

}  // namespace torvane
