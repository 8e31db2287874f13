// Saving files the interface built, the all-or-nothing file replacement under every save, and
// the checks before a file is shown in the file manager.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <atomic>
#include <iterator>
#include <mutex>
#include <thread>
#include <string>

#include "bridge/bodies.hpp"
#include "src/lib/atomic_file.hpp"
#include "src/lib/file_names.hpp"
#include "support/fake_dialogs.hpp"
#include "support/test_support.hpp"

namespace torvane {
namespace {

// Counts the entries of a directory. Tests use it to show that no temporary or stray file was left
// behind.
std::size_t entries(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
}

TEST(SaveTextFile, FiltersDefaultToJsonAndContentIsWrittenAsGiven) {
  test::DialogApp app;
  const auto target = app.root() / "backup.json";
  app.fake.answer = target.string();
  // Non-ASCII bytes, a CRLF and a trailing newline must reach the file byte for byte, with no
  // newline conversion.
  const std::string content = "{\"t\":\"caf\xc3\xa9 \xe2\x82\xac\"}\r\n\n";
  // With no filter name or extension, the dialog gets an empty title and a single "JSON Files"
  // filter for "json". The command returns the chosen path.
  auto r = commands::save_text_file(app, "torvane-library-export.json", content, std::nullopt, std::nullopt);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, target.string());
  EXPECT_EQ(test::read_file(target), content);
  ASSERT_EQ(app.fake.calls.size(), 1u);
  EXPECT_EQ(app.fake.calls[0].title, "");
  EXPECT_EQ(app.fake.calls[0].name, "torvane-library-export.json");
  ASSERT_EQ(app.fake.calls[0].filters.size(), 1u);
  EXPECT_EQ(app.fake.calls[0].filters[0].name, "JSON Files");
  EXPECT_EQ(app.fake.calls[0].filters[0].extensions, std::vector<std::string>{"json"});

  // Given filters replace the default; saving over a file replaces all of it.
  r = commands::save_text_file(app, "Guide-study-guide.md", "short", "Markdown", "md");
  ASSERT_TRUE(r);
  EXPECT_EQ(test::read_file(target), "short");
  ASSERT_EQ(app.fake.calls[1].filters.size(), 1u);
  EXPECT_EQ(app.fake.calls[1].filters[0].name, "Markdown");
  EXPECT_EQ(app.fake.calls[1].filters[0].extensions, std::vector<std::string>{"md"});
}

// Cancelling is not an error. Both commands succeed and return an empty string after asking the
// dialog once each.
TEST(SaveFiles, CancelAnswersEmptyAndWritesNothing) {
  test::DialogApp app;
  app.fake.answer = std::nullopt;
  auto t = commands::save_text_file(app, "a.json", "x", std::nullopt, std::nullopt);
  auto b = commands::save_binary_file(app, "a.pdf", {1, 2, 3});
  ASSERT_TRUE(t);
  ASSERT_TRUE(b);
  EXPECT_EQ(*t, "");
  EXPECT_EQ(*b, "");
  EXPECT_EQ(app.fake.calls.size(), 2u);
  // The root holds only the data folder, so neither command wrote a file.
  EXPECT_EQ(entries(app.root()), 1u);  // only the data folder
}

TEST(SaveBinaryFile, WritesTheBytesWithThePdfFilter) {
  test::DialogApp app;
  const auto target = app.root() / "note.pdf";
  app.fake.answer = target.string();
  std::vector<std::uint8_t> bytes;
  // All 256 byte values, including zero, must be written unchanged, so the write cannot stop at a
  // NUL or alter any byte.
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
  auto r = commands::save_binary_file(app, "My note.pdf", bytes);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, target.string());
  EXPECT_EQ(test::read_file(target), std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(app.fake.calls[0].name, "My note.pdf");
  EXPECT_EQ(app.fake.calls[0].filters[0].name, "PDF Files");
  EXPECT_EQ(app.fake.calls[0].filters[0].extensions, std::vector<std::string>{"pdf"});
}

TEST(SaveFiles, PresetNamesAreBareFileNames) {
  // The name offered to the dialog keeps only its last component under either separator, with
  // control bytes removed. For example, "a/b/c.json" becomes "c.json", while a colon and non-ASCII
  // letters stay. ".." and "dir/" have no file part and become empty.
  const std::pair<std::string, std::string> cases[] = {
      {"Week 1: notes.pdf", "Week 1: notes.pdf"},
      {"a/b/c.json", "c.json"},
      {"..\\..\\x.md", "x.md"},
      {"line\nbreak\t.md", "linebreak.md"},
      {"bell\x07\x7f\xc2\x9b.pdf", "bell.pdf"},
      {"caf\xc3\xa9.pdf", "caf\xc3\xa9.pdf"},
      {"..", ""},
      {"dir/", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(preset_file_name(in), want) << in;

  test::DialogApp app;
  app.fake.answer = std::nullopt;
  // The name is reduced even when the dialog is then cancelled: "../../.bashrc" is offered as
  // ".bashrc".
  ASSERT_TRUE(commands::save_binary_file(app, "../../.bashrc", {}));
  EXPECT_EQ(app.fake.calls[0].name, ".bashrc");
}

// Failures carry the system message followed by "(os error N)". A missing parent folder gives 2,
// and a folder as the target gives 21.
TEST(SaveFiles, WriteFailureIsTheSystemText) {
  test::DialogApp app;
  app.fake.answer = (app.root() / "missing-folder" / "x.json").string();
  auto r = commands::save_text_file(app, "x.json", "x", std::nullopt, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
  app.fake.answer = app.root().string();  // a folder
  r = commands::save_text_file(app, "x.json", "x", std::nullopt, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Is a directory (os error 21)");
}

// The writer writes into a temporary file. When it returns an Error, the target keeps its old
// bytes and the temporary is gone, so only one entry remains.
TEST(ReplaceFileAtomically, FailureHalfwayKeepsTheOldFile) {
  test::TempDir dir;
  const auto target = dir.path() / "keep.txt";
  test::write_file(target, "old bytes");
  auto r = replace_file_atomically(target, [](std::FILE* f) -> Result<Unit> {
    std::fputs("half of the new", f);
    return Error{"gave up"};
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "gave up");
  EXPECT_EQ(test::read_file(target), "old bytes");
  EXPECT_EQ(entries(dir.path()), 1u);
}

// Replacing through a symlink writes the link's target and leaves the link in place. The target
// keeps its 0640 permission bits, and two entries mean no temporary remains.
TEST(ReplaceFileAtomically, KeepsModeAndFollowsLinks) {
  test::TempDir dir;
  const auto real = dir.path() / "real.txt";
  const auto link = dir.path() / "link.txt";
  test::write_file(real, "old");
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  std::filesystem::create_symlink(real, link);
  ASSERT_TRUE(replace_file_atomically(link, std::string_view("new")));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(test::read_file(real), "new");
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(dir.path()), 2u);
}

// Each rejected path has its own message: relative or empty, missing, a directory, or a device
// that exists but is not a regular file.
TEST(RevealInFolder, OnlyAbsolutePathsOfExistingFiles) {
  test::TempDir dir;
  const auto file = dir.path() / "x.pdf";
  test::write_file(file, "x");
  const std::pair<std::string, std::string> cases[] = {
      {"x.pdf", "not an absolute path: x.pdf"},
      {"", "not an absolute path: "},
      {(dir.path() / "gone.pdf").string(), "no such file: " + (dir.path() / "gone.pdf").string()},
      {dir.path().string(), "not a file: " + dir.path().string()},
      {"/dev/null", "not a file: /dev/null"},
  };
  for (const auto& [path, want] : cases) {
    auto r = commands::reveal_in_folder(path);
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error(), want);
  }
}

// A file manager of our own on a private session bus: records what ShowItems was asked.
class FakeFileManager {
 public:
  // Connects as a client to the given bus, claims the file manager's well-known name and registers
  // ShowItems. It then iterates its own main context on a thread, so calls are answered while the
  // test thread waits inside reveal_in_folder.
  explicit FakeFileManager(const std::string& address) {
    GError* err = nullptr;
    conn_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err);
    if (conn_ == nullptr) throw std::runtime_error(err->message);
    GVariant* owned = g_dbus_connection_call_sync(conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &err);
    // The RequestName reply is only checked for failure; its value is not examined.
    if (owned == nullptr) throw std::runtime_error(err->message);
    g_variant_unref(owned);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup_id' direction='in'/>"
        "</method></interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeFileManager::on_call, nullptr, nullptr, {}};
    // ctx_ is made thread-default during registration so that method calls dispatch in ctx_, the
    // context the loop thread iterates.
    g_main_context_push_thread_default(ctx_);
    g_dbus_connection_register_object(conn_, "/org/freedesktop/FileManager1", info->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    g_main_context_pop_thread_default(ctx_);
    g_dbus_node_info_unref(info);
    // Each blocking iteration handles pending calls, and stop_ is rechecked after each one.
    loop_ = std::thread([this] {
      while (!stop_) g_main_context_iteration(ctx_, TRUE);
    });
  }
  ~FakeFileManager() {
    // Setting stop_ and then waking the context ends the blocked iteration so join returns. Only
    // after that are the connection and context released, so on_call cannot run against freed
    // objects.
    stop_ = true;
    g_main_context_wakeup(ctx_);
    loop_.join();
    g_dbus_connection_close_sync(conn_, nullptr, nullptr);
    g_object_unref(conn_);
    g_main_context_unref(ctx_);
  }
  // Returns a copy under the lock, because on_call appends from the loop thread.
  std::vector<std::string> shown() {
    std::lock_guard<std::mutex> lock(mu_);
    return shown_;
  }

 private:
  // Runs on the loop thread. The "&s" strings are borrowed from params and copied into shown_
  // before params goes away. Returning an empty reply lets the caller's call complete.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                      GDBusMethodInvocation* invocation, gpointer self) {
    auto* me = static_cast<FakeFileManager*>(self);
    GVariantIter* uris = nullptr;
    const gchar* startup = nullptr;
    g_variant_get(params, "(as&s)", &uris, &startup);
    const gchar* uri = nullptr;
    {
      std::lock_guard<std::mutex> lock(me->mu_);
      while (g_variant_iter_next(uris, "&s", &uri)) me->shown_.push_back(uri);
    }
    g_variant_iter_free(uris);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  // ctx_ is created during member initialisation, before the constructor body uses it.
  GMainContext* ctx_ = g_main_context_new();
  GDBusConnection* conn_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread loop_;
  std::mutex mu_;
  std::vector<std::string> shown_;
};

TEST(RevealInFolder, AsksTheFileManagerToShowTheFile) {
  if (!std::filesystem::exists("/usr/bin/dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
  // A private session bus for this test alone.
  FILE* daemon = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
  ASSERT_NE(daemon, nullptr);
  char address[512] = {0}, pid_text[64] = {0};
  const bool read = std::fgets(address, sizeof address, daemon) != nullptr &&
                    std::fgets(pid_text, sizeof pid_text, daemon) != nullptr;
  ::pclose(daemon);
  ASSERT_TRUE(read);
  std::string addr(address);
  // Strips the trailing newline from the address.
  addr.erase(addr.find_last_not_of("\n") + 1);
  const pid_t pid = static_cast<pid_t>(std::atol(pid_text));
  // A pid of zero would mean the second line was not a number, and killing that would signal the
  // whole process group.
  ASSERT_GT(pid, 0);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", addr.c_str(), 1);
  {
    // The scope closes before the daemon is killed, so the manager's destructor closes its
    // connection while the bus is still running.
    FakeFileManager manager(addr);
    test::TempDir dir;
    const auto file = dir.path() / "my notes (1).pdf";
    test::write_file(file, "x");
    auto r = commands::reveal_in_folder(file.string());
    ASSERT_TRUE(r) << r.error();
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    EXPECT_EQ(manager.shown(), std::vector<std::string>{uri});
    // Spaces are percent-encoded in the URI, while the parentheses stay as they are.
    EXPECT_NE(std::string(uri).find("my%20notes%20(1).pdf"), std::string::npos);
    g_free(uri);
  }
  ::kill(pid, SIGTERM);
}

}  // namespace
}  // namespace torvane
