/*
 * Turns start-up arguments into deep links, registers the scheme as a per-user desktop entry, and
 * buffers links in a hub until an event sink is attached. offer records a link as the current one
 * and queues it. flush_locked emits every queued link and clears the queue whenever a sink is
 * present, so set_sink delivers links offered earlier and later offers go out at once. Each hub
 * method takes the same mutex, and emit runs while it is held.
 */
#include "src/lib/deep_link.hpp"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "src/lib/config.hpp"
#include "src/lib/events.hpp"
#include "src/lib/kv_store.hpp"

namespace torvane {

std::optional<std::string> startup_link(const std::vector<std::string>& args) {
  if (args.size() != 1) return std::nullopt;
  const std::string& text = args[0];
  GError* err = nullptr;
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, &err);
  if (uri == nullptr) {
    if (err != nullptr) g_error_free(err);
    return std::nullopt;
  }
  std::string scheme = g_uri_get_scheme(uri);
  g_uri_unref(uri);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme != config::kDeepLinkScheme) return std::nullopt;
  return scheme + text.substr(scheme.size());
}

namespace {

// Quotes one argument of a desktop entry's Exec key.
std::string exec_quoted(const std::string& arg) {
  // A backslash goes before ", `, $ and \, and '%' is doubled so it is not taken as a field code;
  // for example, "a%b" becomes "\"a%%b\"".
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out.push_back('\\');
    if (c == '%') out.push_back('%');
    out.push_back(c);
  }
  return out + "\"";
}

// Waits for the program to finish and discards its output. The exit status and any spawn error are
// ignored.
void run_quietly(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  gint status = 0;
  g_spawn_sync(nullptr, args.data(), nullptr,
               static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
               nullptr, nullptr, nullptr, nullptr, &status, nullptr);
}

// Only the nullness of the pointer is read after g_free; its contents are not.
bool have_program(const char* name) {
  gchar* found = g_find_program_in_path(name);
  g_free(found);
  return found != nullptr;
}

}  // namespace

void register_deep_link_scheme(const std::string& executable) {
  // A relative XDG_DATA_HOME is ignored in favour of HOME. With no absolute HOME either, nothing
  // is registered.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    return;
  }
  const auto dir = base / "applications";
  const std::string entry_name = std::string(config::kIdentifier) + ".desktop";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return;
  const std::string entry = "[Desktop Entry]\nType=Application\nName=" + std::string(config::kProductName) +
                            "\nComment=Study PDF documents\nExec=" + exec_quoted(executable) +
                            " %u\nTerminal=false\nCategories=Education;Office;\nMimeType=x-scheme-handler/" +
                            std::string(config::kDeepLinkScheme) + ";\nNoDisplay=false\n";
  // The entry is written with mode 0644. If the write fails, the desktop tools are not run.
  if (!write_file_atomically(dir / entry_name, entry, 0644)) return;
  if (have_program("update-desktop-database")) run_quietly({"update-desktop-database", dir.string()});
  if (have_program("xdg-mime")) {
    run_quietly({"xdg-mime", "default", entry_name, "x-scheme-handler/" + std::string(config::kDeepLinkScheme)});
  }
}

void DeepLinkHub::set_sink(EventSink* sink) {
  std::lock_guard lock(mutex_);
  sink_ = sink;
  flush_locked();
}

void DeepLinkHub::offer(std::string url) {
  std::lock_guard lock(mutex_);
  current_ = url;
  pending_.push_back(std::move(url));
  flush_locked();
}

bool DeepLinkHub::offer_arguments(const std::vector<std::string>& args) {
  auto link = startup_link(args);
  if (!link) return false;
  offer(std::move(*link));
  return true;
}

std::optional<std::string> DeepLinkHub::current() {
  std::lock_guard lock(mutex_);
  return current_;
}

// Each link is emitted once and then dropped. Without a sink, links stay queued.
void DeepLinkHub::flush_locked() {
  if (sink_ == nullptr) return;
  for (auto& url : pending_) sink_->emit(kDeepLinkEvent, nlohmann::json::array({url}));
  pending_.clear();
}

// A function-local static, so the hub is created on first use.
DeepLinkHub& deep_link_hub() {
  static DeepLinkHub hub;
  return hub;
}

}  // namespace torvane
