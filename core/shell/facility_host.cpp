// The facilities the page may call besides the program's commands, behind the window's
// permission table: dialogs, the key-value store, events, deep links, links, updates, restart.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "shell/facilities.hpp"
#include "shell/gtk_dialogs.hpp"
#include "shell/opener.hpp"
#include "shell/permissions.hpp"
#include "shell/shell_app.hpp"
#include "src/lib/app.hpp"
#include "src/lib/config.hpp"
#include "src/lib/deep_link.hpp"
#include "src/lib/dialogs.hpp"
#include "src/lib/events.hpp"
#include "src/lib/kv_store.hpp"
#include "src/lib/scripted_dialogs.hpp"
#include "src/lib/secret_box.hpp"
#include "src/lib/self_exe.hpp"
#include "src/lib/updater.hpp"

namespace torvane {

namespace {

using nlohmann::json;

// Calls of one facility, one after another in arrival order, on a thread of their own.
class SerialLane {
 public:
  // thread_ is declared last, so the mutex, condition, queue and flag exist before loop() starts
  // on the new thread.
  explicit SerialLane(std::string name) : name_(std::move(name)), thread_([this] { loop(); }) {}
  // Blocks until the thread has run every job still queued, because loop() returns only once
  // stopping is set and the queue is empty.
  ~SerialLane() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  // May be called from any thread; the notify comes after the lock is released, so the woken loop
  // does not block on it at once.
  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

 private:
  void loop() {
    // Linux thread names hold at most 15 characters plus the terminator, so longer lane names are
    // cut.
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        // Reached with an empty queue only when stopping, so a stop still drains pending jobs
        // first.
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // Runs outside the lock, so a job may post further work to its own lane without deadlock.
      job();
    }
  }

  std::string name_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

// Picks the kind from the value: null gives Null, a boolean gives Bool, anything else (number,
// text, list, object) gives Json; the body is always the JSON text, e.g. true becomes "true".
Reply answer(json value) {
  Reply r;
  r.ok = true;
  r.kind = value.is_null() ? ReplyKind::Null : value.is_boolean() ? ReplyKind::Bool : ReplyKind::Json;
  r.body = value.dump();
  return r;
}

Reply refuse(std::string text) {
  Reply r;
  r.ok = false;
  r.body = std::move(text);
  return r;
}

// Falls back when args is not an object, lacks the key, or holds a non-text there; e.g. {"title":
// 5} yields the fallback.
std::string text_or(const json& args, const char* key, std::string fallback = {}) {
  if (args.is_object() && args.contains(key) && args[key].is_string()) return args[key].get<std::string>();
  return fallback;
}

// Unlike text_or, keeps an absent key apart from an empty text.
std::optional<std::string> optional_text(const json& args, const char* key) {
  if (args.is_object() && args.contains(key) && args[key].is_string()) return args[key].get<std::string>();
  return std::nullopt;
}

// A missing or null `filters` means no filtering; one malformed entry fails the whole list.
// Leading dots are stripped, so ".png" and "..png" both become "png", and "." is dropped.
Result<std::vector<FileFilter>> filters_of(const json& args) {
  std::vector<FileFilter> out;
  if (!args.is_object() || !args.contains("filters") || args["filters"].is_null()) return out;
  const json& list = args["filters"];
  if (!list.is_array()) return Error{"`filters` must be a list"};
  for (const json& f : list) {
    if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
        !f["extensions"].is_array()) {
      return Error{"a filter needs a `name` and a list of `extensions`"};
    }
    FileFilter filter{f["name"].get<std::string>(), {}};
    for (const json& e : f["extensions"]) {
      if (!e.is_string()) return Error{"filter extensions must be texts"};
      std::string ext = e.get<std::string>();
      while (!ext.empty() && ext.front() == '.') ext.erase(ext.begin());
      if (!ext.empty()) filter.extensions.push_back(std::move(ext));
    }
    out.push_back(std::move(filter));
  }
  return out;
}

// A preset save name may come as a full path; the dialog takes its last component.
std::string preset_name(const json& args) {
  // "/home/u/report.txt" gives "report.txt"; a name without a slash is kept whole; a trailing
  // slash gives an empty name.
  std::string p = text_or(args, "defaultPath");
  const auto slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// What differs between the window and the development server.
struct FacilityOptions {
  // Looked up in the permission table and compared with the `target` of event.emit_to.
  std::string window_label = "main";
  // process.restart; null: this process re-executes itself at once.
  std::function<void()> restart;
  // shell.open; null: the desktop's default handler.
  std::function<Result<Unit>(const std::string& url)> open_url;
};

class Host final : public FacilityHost {
 public:
  Host(App& app, FacilityOptions options)
      : app_(app),
        options_(std::move(options)),
        stores_([&app] { return app.app_data_dir(); }, app.secrets()) {
    self_executable();  // kept before an update can replace the file
    // Without an event sink, deep links reach the page only after handle_command_line sets one.
    if (app_.events() != nullptr) deep_link_hub().set_sink(app_.events());
  }

  ~Host() override {
    std::lock_guard lock(lanes_mutex_);
    // Clearing here runs the last queued jobs, which capture `this`, while the stores, updater and
    // options are still alive.
    lanes_.clear();  // each lane finishes what is queued
  }

  // Refusals for permission and byte payloads settle `done` synchronously on the caller's thread;
  // otherwise `done` runs on the facility's lane thread. A thrown exception becomes a refusal, so
  // `done` is still called once.
  void call(std::string_view facility, std::string_view operation, Payload args, Done done) override {
    if (!facility_permitted(options_.window_label, facility, operation)) {
      done(refuse(facility_not_allowed_text(facility, operation)));
      return;
    }
    if (args.is_bytes) {
      done(refuse("facility operations take a JSON object of arguments"));
      return;
    }
    lane(facility).post([this, f = std::string(facility), op = std::string(operation), a = std::move(args.args),
                         done = std::move(done)]() mutable {
      Reply reply;
      try {
        auto r = run(f, op, a);
        reply = r ? answer(std::move(*r)) : refuse(r.error());
      } catch (const std::exception& e) {
        reply = refuse(e.what());
      }
      done(std::move(reply));
    });
  }

 private:
  // Made on first use, one per facility name; calls to one facility run in order while different
  // facilities run side by side, e.g. a dialog left open holds back only later dialog calls. The
  // transparent comparator lets find take the string_view without building a string.
  SerialLane& lane(std::string_view facility) {
    std::lock_guard lock(lanes_mutex_);
    auto it = lanes_.find(facility);
    if (it == lanes_.end()) {
      it = lanes_.emplace(std::string(facility), std::make_unique<SerialLane>("fac-" + std::string(facility))).first;
    }
    return *it->second;
  }

  // deep-link, shell and process ignore the operation; a facility the permission table grants but
  // this list lacks ends in the final error.
  Result<json> run(const std::string& facility, const std::string& op, const json& args) {
    if (facility == "store") return stores_.call(op, args);
    if (facility == "dialog") return dialog(op, args);
    if (facility == "event") return event(op, args);
    if (facility == "deep-link") {
      auto current = deep_link_hub().current();
      return current ? json::array({*current}) : json();
    }
    if (facility == "shell") return open(args);
    if (facility == "process") return restart();
    if (facility == "updater") return updater_.call(op, args);
    if (facility == "app") return application(op);
    return Error{facility + "." + op + " is not available in this build"};
  }

  // Any operation other than message and open is taken as save. Without a dialog service, message
  // answers false, open an empty list, save null.
  Result<json> dialog(const std::string& op, const json& args) {
    DialogService* d = app_.dialogs();
    if (op == "message") {
      MessageOptions m;
      m.title = text_or(args, "title", std::string(config::kProductName));
      m.message = text_or(args, "message");
      m.kind = text_or(args, "kind", "info");
      m.ok_label = optional_text(args, "okLabel");
      m.cancel_label = optional_text(args, "cancelLabel");
      return json(d != nullptr && d->message(m));
    }
    // Checked before open or save, so bad filters are refused even when no dialog service exists.
    auto filters = filters_of(args);
    if (!filters) return std::move(filters).take_error();
    if (op == "open") {
      // A non-boolean `multiple` makes value() throw, which call turns into a refusal.
      const bool multiple = args.is_object() && args.value("multiple", false);
      json list = json::array();
      if (d != nullptr) {
        for (auto& p : d->open_files(text_or(args, "title"), *filters, multiple)) list.push_back(std::move(p));
      }
      return list;
    }
    std::optional<std::string> chosen;
    if (d != nullptr) chosen = d->save_file(text_or(args, "title"), preset_name(args), *filters);
    return chosen ? json(*chosen) : json();
  }

  Result<json> event(const std::string& op, const json& args) {
    const std::string name = text_or(args, "event");
    if (name.empty()) return Error{"missing text argument `event`"};
    // The transport and the page hold events until the page listens, so a listener needs no
    // bookkeeping here beyond its id.
    if (op == "listen") return json(next_listener_.fetch_add(1) + 1);
    if (op == "unlisten") return json();
    // emit and emit_to: the page has one window, so both reach its own listeners.
    if (op == "emit_to" && text_or(args, "target", options_.window_label) != options_.window_label) return json();
    // A missing payload is emitted as null.
    if (EventSink* sink = app_.events()) sink->emit(name, args.value("payload", json()));
    return json();
  }

  Result<json> open(const json& args) {
    const std::string url = text_or(args, "url");
    // A missing `url` reads as empty text and is refused here with the same message.
    if (!is_outside_link(url)) return Error{"only http, https, mailto and tel addresses are opened: " + url};
    auto r = options_.open_url ? options_.open_url(url) : open_with_system(url);
    if (!r) return std::move(r).take_error();
    return json();
  }

  Result<json> restart() {
    if (options_.restart) {
      // The hook only schedules or reports the restart, so the page still receives a null answer.
      options_.restart();
      return json();
    }
    auto r = restart_self();
    return std::move(r).take_error();
  }

  Result<json> application(const std::string& op) {
    if (op == "version") return json(config::kVersion);
    if (op == "name") return json(config::kProductName);
    if (op == "identifier") return json(config::kIdentifier);
    // Null when installer_kind gives no value.
    if (op == "bundle_type") return installer_kind() ? json(*installer_kind()) : json();
    if (op == "supports_multiple_windows") return json(false);
    // Any other operation name also lands here with null.
    return json();  // listen and unlisten: the application sends the page no events of its own
  }

  App& app_;
  FacilityOptions options_;
  KeyValueStores stores_;
  UpdaterFacility updater_;
  std::atomic<long> next_listener_{0};
  std::mutex lanes_mutex_;
  std::map<std::string, std::unique_ptr<SerialLane>, std::less<>> lanes_;
};

}  // namespace

std::unique_ptr<FacilityHost> make_facility_host(App& app, ShellKind kind) {
  FacilityOptions options;
  if (kind == ShellKind::Window) {
    // Start anew once the window's loop has ended and the program has wound down, so the next
    // instance finds the application name free and the command thread stopped.
    options.restart = [] {
      // The once_flag keeps repeated restart requests from registering more than one exit handler.
      static std::once_flag once;
      std::call_once(once, [] { std::atexit([] { (void)restart_self(); }); });
      // The lane thread asks the default main context to quit the application; the exit handler
      // then runs restart_self after the program has wound down.
      g_main_context_invoke(
          nullptr,
          [](gpointer) -> gboolean {
            if (GApplication* app = g_application_get_default()) g_application_quit(app);
            return G_SOURCE_REMOVE;
          },
          nullptr);
    };
  }
  if (kind == ShellKind::Devserver) {
    // Tests drive the development server: nothing leaves it for the desktop.
    options.open_url = [](const std::string& url) -> Result<Unit> {
      std::fprintf(stderr, "torvane-devserver: would open %s\n", url.c_str());
      return Unit{};
    };
    options.restart = [] { std::fprintf(stderr, "torvane-devserver: restart requested\n"); };
  }
  return std::make_unique<Host>(app, std::move(options));
}

std::unique_ptr<SecretProtector> make_secret_protector(App&, ShellKind kind) {
  // With no default key file the path is left empty; the second field asks for the keyring only
  // for the window.
  auto file = default_key_file();
  // The development server never touches the desktop's keyring.
  return std::make_unique<SealingProtector>(
      KeySources{file ? *file : std::filesystem::path(), kind == ShellKind::Window});
}

std::unique_ptr<DialogService> make_dialog_service(App&, ShellKind kind) {
  if (kind == ShellKind::Devserver) return ScriptedDialogs::from_environment();
  // The parent is looked up again for each dialog and is null when no GtkApplication or active
  // window exists.
  return make_gtk_dialog_service([]() -> GtkWindow* {
    GApplication* app = g_application_get_default();
    if (app == nullptr || !GTK_IS_APPLICATION(app)) return nullptr;
    return gtk_application_get_active_window(GTK_APPLICATION(app));
  });
}

void handle_command_line(App& app, const std::vector<std::string>& args, bool at_start) {
  auto* shell = dynamic_cast<ShellApp*>(&app);
  // The scheme is registered only at the window's own start, with the executable path captured
  // when the host was built.
  if (at_start && shell != nullptr && shell->kind() == ShellKind::Window) {
    register_deep_link_scheme(self_executable());
  }
  // Set again on every start, so a sink that appeared after the host was built is picked up before
  // the arguments are offered.
  if (app.events() != nullptr) deep_link_hub().set_sink(app.events());
  deep_link_hub().offer_arguments(args);
}

}  // namespace torvane
