#include "src/lib/startup.hpp"

#include <pthread.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "db/setup.hpp"
#include "shell/assets.hpp"
#include "shell/desktop.hpp"
#include "src/lib/crash.hpp"

namespace torvane {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// The built-in description of the program that the shell runs: configuration (src/lib/config.hpp)
// and the embedded interface.
struct AppContext {
  const AssetTable* assets = nullptr;
};

Result<AppContext> build_context() {
  try {
    const AssetTable& assets = AssetTable::embedded();
    if (!assets.contains("/index.html")) return Error{"the embedded interface has no /index.html"};
    return AppContext{&assets};
  } catch (const std::exception& e) {
    return Error{e.what()};
  }
}

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  capture_fatal(message);
  close_crash_client();
  std::exit(101);
}

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
AppContext context_on_big_stack() {
  struct Job {
    Result<AppContext> result{Error{"not built"}};
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  const int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        pthread_setname_np(pthread_self(), "app-context");
        static_cast<Job*>(p)->result = build_context();
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  if (!job.result) {
    const std::string message = "failed to create the application context: " + job.result.error();
    capture_fatal(message);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(101);
  }
  return *job.result;
}

}  // namespace

int run(int argc, char** argv) {
  startup_trace("run");
  // Before any thread exists: messages follow the user's locale, numbers never do.
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");

  if (auto crash = start_crash_client(); !crash) {
    std::fprintf(stderr, "%s\n", crash.error().c_str());
    return 101;
  }

  DesktopOptions options;
  options.setup = [](App& app) { return app_setup(app); };
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") options.automation = true;
  }
  options.argc = argc;
  options.argv = argv;

  const AppContext context = context_on_big_stack();
  startup_trace("context-built");
  options.assets = context.assets;

  const int code = run_desktop(options);
  if (code == 101) close_crash_client();  // the fatal report gets its 2 s
  return code;
}

}  // namespace torvane
