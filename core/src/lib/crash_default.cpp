// A build without the crash-report client: start-up goes on without native crash reports.
#include "src/lib/crash.hpp"

namespace torvane {

__attribute__((weak)) Result<Unit> start_crash_client() { return Unit{}; }
__attribute__((weak)) void capture_fatal(std::string_view) {}
__attribute__((weak)) void close_crash_client() {}

}  // namespace torvane
