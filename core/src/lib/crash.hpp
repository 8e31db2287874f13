// The native crash-report client. Start-up starts it before anything else; a fatal error that
// leaves start-up is captured and the client closed (waiting up to 2 s) before the process ends.
// The definitions in crash_default.cpp do nothing; the real client replaces them at link time.
#pragma once

#include <string_view>

#include "bridge/result.hpp"

namespace torvane {

// Starts the client with the program's release name; without a project key it stays off and
// answers success. An error (a project key that does not parse) ends start-up with exit code 101;
// its text is written to standard error as the fatal message ("invalid value for DSN: ...").
Result<Unit> start_crash_client();

// Reports a fatal error whose message is `message` (on any thread).
void capture_fatal(std::string_view message);

// Closes the client, waiting at most 2 s for reports still queued.
void close_crash_client();

}  // namespace torvane
