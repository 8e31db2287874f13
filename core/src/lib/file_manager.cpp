/*
 * Shows a path selected in the file manager, falling back to opening its parent folder.
 * show_in_file_manager converts the path to a file URI and asks FileManager1 ShowItems over the
 * session bus. The call does not auto-start a service, so only a file manager that is already
 * running answers. If none answers, the parent folder goes to GIO's default handler. GText and
 * take_error make sure every glib string and GError is freed on each return path.
 */
#include "src/lib/file_manager.hpp"

#include <gio/gio.h>

#include <filesystem>
#include <memory>

namespace torvane {

namespace {

// Deleter for GText, so a URI from g_filename_to_uri is released with g_free on every return.
struct GFree {
  void operator()(gchar* p) const { g_free(p); }
};
using GText = std::unique_ptr<gchar, GFree>;

// Takes ownership of `err`: returns its message, or `fallback` when it is null, and frees it.
std::string take_error(GError* err, const std::string& fallback) {
  std::string text = err != nullptr ? err->message : fallback;
  if (err != nullptr) g_error_free(err);
  return text;
}

// Without a session bus GIO would try to start one; a missing bus just means no file manager.
bool session_bus_known() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  std::error_code ec;
  // The error_code overload returns false for a missing file instead of throwing.
  return std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", ec);
}

bool show_items(const char* uri) {
  if (!session_bus_known()) return false;
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (bus == nullptr) {
    // Only frees the error; any failure just means there is no file manager.
    take_error(err, "");
    return false;
  }
  // The null-terminated array matches the "^as" format, which packs a C string array directly.
  const gchar* uris[] = {uri, nullptr};
  // NO_AUTO_START means a file manager that is not running gets no bus activation; the call times
  // out after 3000 ms.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 3000, nullptr, &err);
  g_object_unref(bus);
  if (reply == nullptr) {
    take_error(err, "");
    return false;
  }
  g_variant_unref(reply);
  return true;
}

}  // namespace

Result<Unit> show_in_file_manager(const std::string& path) {
  GError* err = nullptr;
  // g_filename_to_uri accepts only absolute paths, so a relative path fails here with its GError
  // message.
  GText uri(g_filename_to_uri(path.c_str(), nullptr, &err));
  if (!uri) return Error{take_error(err, "cannot name " + path)};
  if (show_items(uri.get())) return Unit{};
  // The folder is taken from the path as given, with no existence check; "/d/a.pdf" gives "/d".
  const std::string folder = std::filesystem::path(path).parent_path().string();
  GText folder_uri(g_filename_to_uri(folder.c_str(), nullptr, &err));
  if (!folder_uri) return Error{take_error(err, "cannot name " + folder)};
  if (!g_app_info_launch_default_for_uri(folder_uri.get(), nullptr, &err)) {
    return Error{take_error(err, "no handler for " + folder)};
  }
  return Unit{};
}

}  // namespace torvane
