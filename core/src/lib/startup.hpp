// The whole native start-up: the crash-report client, the application context, the window and
// its event loop. Answers the process's exit code.
#pragma once

namespace torvane {

int run(int argc, char** argv);

}  // namespace torvane
