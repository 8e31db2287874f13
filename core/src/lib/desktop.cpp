/*
 * Reveals a path in the desktop file manager without any shell. reveal_in_folder makes the path
 * absolute and checks that it exists, then turns it into a file URI. It first asks a FileManager1
 * service on the session bus to show the item selected. When no bus is found or the call fails, it
 * opens the folder with GIO's default handler instead. show_items checks session_bus_reachable
 * before it connects, so that no bus is brought up just to be refused.
 */
#include "src/lib/desktop.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace torvane {

namespace {

// Returns the GError message when GIO reports one, or "no handler for <uri>" when it fails without
// one. The error is freed on both paths.
Result<Unit> launch(const std::string& uri) {
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err)) {
    std::string text = err != nullptr ? err->message : "no handler for " + uri;
    if (err != nullptr) g_error_free(err);
    return Error{text};
  }
  return Unit{};
}

// Checks for a bus without connecting to one. A non-empty DBUS_SESSION_BUS_ADDRESS is enough;
// otherwise $XDG_RUNTIME_DIR/bus must exist and be a socket.
bool session_bus_reachable() {
  const char* addr = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (addr != nullptr && addr[0] != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] == '\0') return false;
  struct stat st {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Sends the single URI as an "as" array with an empty second string and waits up to 5000 ms.
// Without NO_AUTO_START, the bus may start a file manager to answer. Any failure gives false so
// that the caller falls back.
bool show_items(const std::string& file_uri) {
  if (!session_bus_reachable()) return false;
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (bus == nullptr) {
    if (err != nullptr) g_error_free(err);
    return false;
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", file_uri.c_str());
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &err);
  // The connection reference is dropped whether or not a reply came back.
  g_object_unref(bus);
  if (reply == nullptr) {
    if (err != nullptr) g_error_free(err);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

std::string file_uri(const std::filesystem::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri != nullptr ? uri : "";
  g_free(uri);
  return out;
}

}  // namespace

Result<Unit> reveal_in_folder(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(path, ec);
  // An absolute() failure and a missing path both give the same message.
  if (ec || !std::filesystem::exists(p, ec)) return Error{"No such file or directory: " + path};
  const std::string uri = file_uri(p);
  if (uri.empty()) return Error{"cannot name the file " + path};
  if (show_items(uri)) return Unit{};
  // A directory opens itself; a file opens its parent, so /d/a.pdf opens /d.
  const auto folder = std::filesystem::is_directory(p, ec) ? p : p.parent_path();
  return launch(file_uri(folder));
}

}  // namespace torvane
