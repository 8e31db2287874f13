// The window's transport in a real WebKitWebView: the app scheme serving a page whose module
// imports, module worker and streamed WebAssembly load; commands and facility calls round-trip;
// another view is refused; events wait until the page listens; the page stays on our origin.
// Needs a display: skipped without one (scripts/smoke-window.sh runs it under Xvfb).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <string>

#include "shell/app_scheme.hpp"
#include "shell/assets.hpp"
#include "shell/command_queue.hpp"
#include "shell/facilities.hpp"
#include "shell/file_drop.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/navigation.hpp"
#include "shell/page_events.hpp"
#include "support/fake_pointer.hpp"
#include "support/test_support.hpp"

using namespace torvane;
namespace fs = std::filesystem;

namespace {

// add(a, b) -> a + b
const std::string kAddWasm("\0asm\1\0\0\0"
                           "\x01\x07\x01\x60\x02\x7f\x7f\x01\x7f"
                           "\x03\x02\x01\x00"
                           "\x07\x07\x01\x03" "add" "\x00\x00"
                           "\x0a\x09\x01\x07\x00\x20\x00\x20\x01\x6a\x0b",
                           41);

// The page's own content-security policy, so the test loads under the rules the program ships.
std::string shipped_policy() {
  // The policy is taken from the shipped page's meta tag. If no such tag is found, an empty string
  // is returned and the test page loads without a policy.
  const std::string html = test::read_file(fs::path(TORVANE_SOURCE_DIR) / ".." / "ui" / "index.html");
  std::smatch m;
  static const std::regex meta(R"re(<meta\s+http-equiv="Content-Security-Policy"\s+content="([^"]*)")re");
  return std::regex_search(html, m, meta) ? "<meta http-equiv=\"Content-Security-Policy\" content=\"" + m[1].str() + "\">"
                                          : "";
}

// Dispatches pending events of the default main context without blocking, and sleeps 500 µs
// whenever nothing was ready, until done() holds. It returns false once ms milliseconds have
// passed, so callers can tell a time-out from success.
bool spin_until(const std::function<bool()>& done, int ms = 15000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
  }
  return true;
}

// Runs `body` as an async function in the page and answers its result as JSON text.
std::string js(WebKitWebView* view, const std::string& body) {
  struct Wait {
    bool done = false;
    std::string json;
  } wait;
  // The body runs as the body of an async function, so it can use await and return. Completion
  // arrives on the main loop, and the wait below spins that loop until the callback has set done.
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& w = *static_cast<Wait*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        // A script error is returned as text starting with "error: ". An undefined result becomes
        // the word undefined, because it has no JSON form.
        if (value == nullptr) {
          w.json = std::string("error: ") + error->message;
          g_error_free(error);
        } else {
          char* text = jsc_value_is_undefined(value) ? g_strdup("undefined") : jsc_value_to_json(value, 0);
          w.json = text ? text : "null";
          g_free(text);
          g_object_unref(value);
        }
        w.done = true;
      },
      &wait);
  EXPECT_TRUE(spin_until([&] { return wait.done; })) << body;
  return wait.json;
}

// Answers every call with its own route and arguments.
class EchoFacilities : public FacilityHost {
 public:
  void call(std::string_view facility, std::string_view operation, Payload args, Done done) override {
    // The reply is the facility, operation and arguments as JSON, so a test can see exactly how a
    // URL was split and what arrived.
    nlohmann::json echo{{"facility", facility}, {"operation", operation}, {"args", args.args}};
    done(Reply{true, ReplyKind::Json, echo.dump()});
  }
};

class Window : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without a display, displayed_ stays false and SetUp skips every test in the suite.
    if (std::getenv("DISPLAY") == nullptr || !gtk_init_check(nullptr, nullptr)) return;
    displayed_ = true;
    dir_ = new test::TempDir();
    const fs::path dist = dir_->path() / "dist";
    // The test page carries the shipped policy and loads one module script, so module imports are
    // checked under the real rules.
    test::write_file(dist / "index.html", "<!doctype html><html><head><meta charset=\"UTF-8\">" + shipped_policy() +
                                              "<title>Torvane</title>"
                                              "<script type=\"module\" src=\"/assets/main.js\"></script>"
                                              "</head><body></body></html>");
    test::write_file(dist / "assets/dep.js", "export const two = 2;");
    // main.js imports dep.js and records the result in __dep. It installs the __torvaneEmit hook
    // that collects events into __events, then tells the native side through the torvaneEvents
    // handler that the page is listening.
    test::write_file(dist / "assets/main.js",
                     "import { two } from './dep.js';\n"
                     "window.__dep = two;\n"
                     "window.__events = [];\n"
                     "window.__torvaneEmit = (n, p) => window.__events.push([n, p]);\n"
                     "window.webkit.messageHandlers.torvaneEvents.postMessage('listening');\n");
    test::write_file(dist / "assets/worker.js",
                     "import { two } from './dep.js';\n"
                     "self.onmessage = async (e) => {\n"
                     "  const { instance } = await WebAssembly.instantiateStreaming(fetch('/assets/add.wasm'));\n"
                     "  self.postMessage(instance.exports.add(e.data, two));\n"
                     "};\n");
    test::write_file(dist / "assets/add.wasm", kAddWasm);
    const fs::path blob = dir_->path() / "assets.bin";
    // Packs the dist tree with the packing tool into one blob file, the same form the program's
    // asset table reads.
    const std::string cmd =
        std::string(TORVANE_PACK_ASSETS) + " '" + dist.string() + "' '" + blob.string() + "' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The blob is kept in a heap string for the whole suite, next to the table that was built from
    // its bytes.
    blob_ = new std::string(test::read_file(blob));
    auto t = AssetTable::from_blob({reinterpret_cast<const std::uint8_t*>(blob_->data()), blob_->size()});
    ASSERT_TRUE(t.ok()) << t.error();
    assets_ = new AssetTable(std::move(*t));
  }

  void SetUp() override {
    if (!displayed_) GTEST_SKIP() << "no display";
    // Each test gets a fresh ephemeral context and content manager, so nothing stored or
    // registered carries over between tests.
    context_.reset(webkit_web_context_new_ephemeral());
    content_.reset(webkit_user_content_manager_new());
    scheme_ = std::make_unique<AppScheme>(context_.get(), *assets_);
    events_ = std::make_unique<WindowEvents>(content_.get());
    queue_ = std::make_unique<CommandQueue>(app_);
    view_ = make_view();
    // Only the view passed here is the main view. A second view made in a test is refused native
    // calls, as the OnlyTheMainViewReachesTheNativeSide test checks.
    scheme_->set_main_view(view_);
    events_->attach(view_);
    // Any URI that the navigation guard sends outside is recorded in opened_ so tests can check
    // it.
    guard_navigation(view_, [this](const std::string& uri) { opened_.push_back(uri); });
    refuse_downloads(context_.get());
    scheme_->serve(queue_.get(), &facilities_);
  }

  void TearDown() override {
    if (!displayed_) return;
    // The windows are destroyed first. Then the event bridge and the command queue are released
    // before the remaining members go.
    for (GtkWidget* w : windows_) gtk_widget_destroy(w);
    events_.reset();
    queue_.reset();
  }

  WebKitWebView* make_view() {
    // Every view shares the test's context and content manager, so a second view loads the same
    // scheme and assets.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                              "user-content-manager", content_.get(), nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    windows_.push_back(window);
    return view;
  }

  static void load(WebKitWebView* view) {
    webkit_web_view_load_uri(view, AppScheme::page_uri().c_str());
    ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(view); }));
    // The end of loading alone is not waited on. The test also polls until main.js has run its
    // import and set __dep, which shows the module graph loaded.
    ASSERT_TRUE(spin_until([&] { return js(view, "return window.__dep === 2;") == "true"; }));
  }

  static inline bool displayed_ = false;
  static inline test::TempDir* dir_ = nullptr;
  static inline std::string* blob_ = nullptr;
  static inline AssetTable* assets_ = nullptr;

  test::TestApp app_;
  EchoFacilities facilities_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> content_;
  std::unique_ptr<AppScheme> scheme_;
  std::unique_ptr<WindowEvents> events_;
  std::unique_ptr<CommandQueue> queue_;
  WebKitWebView* view_ = nullptr;
  std::vector<GtkWidget*> windows_;
  std::vector<std::string> opened_;
};

// Resolves to [status, X-Torvane-Kind header, Content-Type, body text]. A header that is missing
// shows as null.
const char* kCall = R"js(
  const r = await fetch(url, { method, headers: { "Content-Type": "application/json" }, body });
  return [r.status, r.headers.get("X-Torvane-Kind"), r.headers.get("Content-Type"), await r.text()];
)js";

std::string call(WebKitWebView* view, const std::string& url, const std::string& body = "{}",
                 const std::string& method = "POST") {
  // url, method and body are written into the script as JSON literals, so any text is quoted
  // safely. A GET sends no body, because fetch rejects a GET that has one.
  const std::string setup = "const url = " + nlohmann::json(url).dump() + "; const method = " +
                            nlohmann::json(method).dump() + "; const body = " +
                            (method == "GET" ? std::string("undefined") : nlohmann::json(body).dump()) + ";";
  return js(view, setup + kCall);
}

TEST_F(Window, ModuleImportsAModuleWorkerAndStreamedWebAssemblyLoad) {
  load(view_);
  EXPECT_STREQ(webkit_web_view_get_title(view_), "Torvane");
  // The module worker imports dep.js and streams add.wasm. Posting 40 comes back as add(40, 2) =
  // 42.
  EXPECT_EQ(js(view_, R"js(
    const w = new Worker("/assets/worker.js", { type: "module" });
    return await new Promise((ok, fail) => { w.onmessage = (e) => ok(e.data); w.onerror = (e) => fail(e.message); w.postMessage(40); });
  )js"),
            "42");
  // The wasm must be served as application/wasm, which streamed instantiation needs.
  const std::string wasm = call(view_, "/assets/add.wasm", "", "GET");
  EXPECT_NE(wasm.find("application/wasm"), std::string::npos) << wasm;
}

TEST_F(Window, CommandsRoundTripWithTheirKindOrRejectionText) {
  load(view_);
  const std::string dir = (app_.root() / "com.torvane.app").string();
  // A command that succeeds answers 200 with its kind header. A rejected one answers 400 with no
  // kind header and its message as a JSON string.
  EXPECT_EQ(call(view_, "/invoke/get_app_data_dir"),
            nlohmann::json({200, "text", "application/json", nlohmann::json(dir).dump()}).dump());
  EXPECT_EQ(call(view_, "/invoke/add_pdf"),
            nlohmann::json({400, nullptr, "application/json",
                            nlohmann::json("invalid args `filepath` for command `add_pdf`: command add_pdf missing "
                                           "required key filepath")
                                .dump()})
                .dump());
  EXPECT_EQ(call(view_, "/invoke/get_pdf"),
            nlohmann::json({400, nullptr, "application/json", "\"Command get_pdf not found\""}).dump());
  // Malformed arguments are refused before any command runs.
  EXPECT_NE(call(view_, "/invoke/get_app_data_dir", "{\"a\":").find("400"), std::string::npos);
  // Asking for a command with GET must answer 405.
  EXPECT_NE(call(view_, "/invoke/get_app_data_dir", "", "GET").find("405"), std::string::npos);
}

TEST_F(Window, CallsInFlightAtOnceEachSettleWithTheirOwnAnswer) {
  load(view_);
  // Forty fetches are in flight at once, alternating a good command with an unknown one. Each
  // answer must match its own index: odd indexes get the data directory, even ones name their own
  // missing command.
  EXPECT_EQ(js(view_, R"js(
    const names = Array.from({ length: 40 }, (_, i) => (i % 2 ? "get_app_data_dir" : "no_such_" + i));
    const answers = await Promise.all(names.map((n) => fetch("/invoke/" + n, { method: "POST", body: "{}" })
      .then(async (r) => [r.status, JSON.parse(await r.text())])));
    return answers.every(([status, v], i) => i % 2 ? status === 200 && v.endsWith("com.torvane.app")
                                                   : status === 400 && v === "Command no_such_" + i + " not found");
  )js"),
            "true");
}

TEST_F(Window, FacilityCallsReachTheHostByRoute) {
  load(view_);
  const std::string answer = call(view_, "/facility/store/get", R"({"key":"session"})");
  EXPECT_EQ(answer, nlohmann::json({200, "json", "application/json",
                                    R"({"args":{"key":"session"},"facility":"store","operation":"get"})"})
                        .dump());
  // A facility route without an operation part must answer 404.
  EXPECT_NE(call(view_, "/facility/store").find("404"), std::string::npos);
}

TEST_F(Window, OnlyTheMainViewReachesTheNativeSide) {
  WebKitWebView* other = make_view();
  load(other);
  EXPECT_EQ(call(other, "/invoke/get_app_data_dir"), R"([403,null,"text/plain","forbidden"])");
  EXPECT_EQ(call(other, "/facility/store/get"), R"([403,null,"text/plain","forbidden"])");
  // Its page itself is served: assets are not secret.
  EXPECT_EQ(js(other, "return document.title;"), "\"Torvane\"");
}

TEST_F(Window, EventsWaitUntilThePageListensAndKeepTheirOrder) {
  // Both events are emitted before any page exists. They must wait and arrive in order once
  // main.js reports that it is listening.
  events_->emit("deep-link://new-url", nlohmann::json::array({"torvane://confirm?t=1"}));
  events_->emit("drag-drop://drop", {{"paths", {"/tmp/a.pdf"}}});
  load(view_);
  ASSERT_TRUE(spin_until([&] { return js(view_, "return window.__events.length;") == "2"; }));
  events_->emit("drag-drop://leave", nlohmann::json::object());
  ASSERT_TRUE(spin_until([&] { return js(view_, "return window.__events.length;") == "3"; }));
  EXPECT_EQ(js(view_, "return window.__events;"),
            R"([["deep-link://new-url",["torvane://confirm?t=1"]],["drag-drop://drop",{"paths":["/tmp/a.pdf"]}],)"
            R"(["drag-drop://leave",{}]])");
  // Across a reload, an event waits for the new page instead of going to the old one.
  events_->page_leaving();
  webkit_web_view_reload(view_);
  events_->emit("after-reload", 7);
  ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(view_); }));
  ASSERT_TRUE(spin_until([&] { return js(view_, "return window.__events.length;") == "1"; }));
  EXPECT_EQ(js(view_, "return window.__events;"), R"([["after-reload",7]])");
}

TEST_F(Window, OutsideLinksOpenWithTheSystemAndThePageStays) {
  load(view_);
  // Clicks run from here count as the user's own.
  js(view_, R"js(
    const link = (href, target) => {
      const a = document.createElement("a");
      a.href = href;
      if (target) a.target = target;
      a.textContent = href;
      document.body.append(a);
      return a;
    };
    link("https://example.com/terms.html", "_blank").click();
    link("mailto:help@example.com", "_blank").click();
    link("file:///etc/hostname", "_blank").click();
    link("https://example.com/plain").click();
    return null;
  )js");
  // The test waits for the three expected URIs. The extra 300 ms catches a fourth URI that arrives
  // late, such as the file link, which must never be opened.
  spin_until([&] { return opened_.size() >= 3; }, 3000);
  spin_until([] { return false; }, 300);
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://example.com/terms.html", "mailto:help@example.com",
                                               "https://example.com/plain"}));
  // The page keeps its address, and __dep is still 2, so the same document was neither replaced
  // nor reloaded.
  EXPECT_EQ(std::string(webkit_web_view_get_uri(view_)), AppScheme::page_uri());
  EXPECT_EQ(js(view_, "return window.__dep;"), "2");
}

// Moves the pointer like a hand would, letting both programs see every step.
class Pointer {
 public:
  // Moves in straight steps with integer division. From 0,0 to 80,80 in 12 steps, the first step
  // goes to 80·1/12 = 6, and the last lands exactly on 80,80. After each step the main loop runs
  // for 25 ms.
  void to(int x, int y, int steps = 12) {
    for (int i = 1; i <= steps; ++i) {
      test::fake_pointer_move(x_ + (x - x_) * i / steps, y_ + (y - y_) * i / steps);
      spin_until([] { return false; }, 25);
    }
    x_ = x;
    y_ = y;
  }
  void button(bool down) {
    test::fake_pointer_button(down);
    spin_until([] { return false; }, 60);
  }

 private:
  int x_ = 0, y_ = 0;
};

TEST_F(Window, FilesDraggedFromAnotherProgramArriveAsTheDragEvents) {
  // watch_file_drops links the view's drag signals to the event bridge. Moving the window to x 300
  // keeps it clear of the source window at 0,0.
  if (!test::fake_pointer_available()) GTEST_SKIP() << "needs X11 with XTest";
  watch_file_drops(GTK_WIDGET(view_), *events_);
  gtk_window_move(GTK_WINDOW(windows_.front()), 300, 0);
  load(view_);
  js(view_, "window.__events.length = 0; return null;");

  // The other program's window at 0,0 (160 × 160) offers two files.
  const char* argv[] = {TORVANE_DRAG_SOURCE, "0", "0", "file:///tmp/Paper.PDF", "file:///tmp/notes%20v2.txt", nullptr};
  GPid pid = 0;
  gint out = -1;
  ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                                       &pid, nullptr, &out, nullptr, nullptr));
  GIOChannel* channel = g_io_channel_unix_new(out);
  std::string line;
  // The source prints a line saying ready once its window can be dragged from. Lines are read
  // until that line appears.
  ASSERT_TRUE(spin_until([&] {
    gchar* text = nullptr;
    if (g_io_channel_read_line(channel, &text, nullptr, nullptr, nullptr) == G_IO_STATUS_NORMAL && text) {
      line = text;
      g_free(text);
    }
    return line == "ready\n";
  }, 10000));
  spin_until([] { return false; }, 200);

  Pointer hand;
  const auto events = [&] { return nlohmann::json::parse(js(view_, "return window.__events;")); };
  const auto names = [&] {
    std::vector<std::string> n;
    for (const auto& e : events()) n.push_back(e[0]);
    return n;
  };

  // Into the page and out again without dropping: enter, over, leave.
  hand.to(80, 80);
  hand.button(true);
  hand.to(500, 150);
  hand.to(520, 160);
  hand.to(80, 80);
  hand.button(false);
  ASSERT_TRUE(spin_until([&] { auto n = names(); return !n.empty() && n.back() == "drag-drop://leave"; }, 5000))
      << events().dump();
  auto first = events();
  EXPECT_EQ(first.front()[0], "drag-drop://enter");
  // The paths arrive decoded from the URIs, with %20 turned into a space, with case kept and in
  // the order offered.
  EXPECT_EQ(first.front()[1]["paths"], nlohmann::json({"/tmp/Paper.PDF", "/tmp/notes v2.txt"}));
  bool saw_over = false;
  for (const auto& e : first) saw_over = saw_over || e[0] == "drag-drop://over";
  EXPECT_TRUE(saw_over);

  // Again, and drop: the drop carries the paths in their order and no leave follows it. (GTK
  // first plays the cancelled drag's animation back to the source.)
  spin_until([] { return false; }, 1000);
  js(view_, "window.__events.length = 0; return null;");
  hand.button(true);
  hand.to(500, 150);
  hand.to(520, 170);
  hand.button(false);
  ASSERT_TRUE(spin_until([&] { auto n = names(); return !n.empty() && n.back() == "drag-drop://drop"; }, 5000))
      << events().dump();
  spin_until([] { return false; }, 300);
  const auto second = events();
  EXPECT_EQ(second.back()[0], "drag-drop://drop") << second.dump();
  EXPECT_EQ(second.back()[1]["paths"], nlohmann::json({"/tmp/Paper.PDF", "/tmp/notes v2.txt"}));
  // The drop happened at screen x 520 and the window is at x 300, so the position relative to the
  // view is 520 − 300 = 220.
  EXPECT_EQ(second.back()[1]["position"], nlohmann::json({{"x", 220}, {"y", 170}}));
  // The page did not navigate to the dropped file.
  EXPECT_EQ(std::string(webkit_web_view_get_uri(view_)), AppScheme::page_uri());

  // The source program is stopped and its pipe and channel are released.
  kill(pid, SIGTERM);
  g_spawn_close_pid(pid);
  g_io_channel_unref(channel);
  close(out);
}

TEST_F(Window, NothingIsDownloaded) {
  load(view_);
  // An outside file on a loopback server.
  GObjectPtr<SoupServer> server(soup_server_new(nullptr, nullptr));
  soup_server_add_handler(server.get(), nullptr,
                          [](SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
                            soup_server_message_set_status(msg, 200, nullptr);
                            soup_server_message_set_response(msg, "application/octet-stream", SOUP_MEMORY_STATIC,
                                                             "payload", 7);
                          },
                          nullptr, nullptr);
  ASSERT_TRUE(soup_server_listen_local(server.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr));
  GSList* uris = soup_server_get_uris(server.get());
  char* base = g_uri_to_string(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  const std::string url = std::string(base) + "file.bin";
  g_free(base);
  WebKitDownload* download = webkit_web_view_download_uri(view_, url.c_str());
  // Were it let through, it would land here.
  const fs::path target = app_.root() / "downloaded.bin";
  // The signal handlers are lambdas without captures, turned into plain function pointers by the
  // unary +, so the destination has to live in a static.
  static std::string destination;
  destination = "file://" + target.string();
  g_signal_connect(download, "decide-destination", G_CALLBACK(+[](WebKitDownload* d, gchar*, gpointer) -> gboolean {
    webkit_download_set_destination(d, destination.c_str());
    return TRUE;
  }), nullptr);
  bool failed = false, finished = false;
  g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError*, gpointer f) {
    *static_cast<bool*>(f) = true;
  }), &failed);
  g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer f) {
    *static_cast<bool*>(f) = true;
  }), &finished);
  // finished is awaited first and failed checked after it. The refuse_downloads call made in SetUp
  // is expected to fail the download, so no file may appear.
  EXPECT_TRUE(spin_until([&] { return finished; }, 5000));
  EXPECT_TRUE(failed);
  EXPECT_FALSE(fs::exists(target));
  g_object_unref(download);
}

TEST_F(Window, ThePageStaysOnOurOrigin) {
  load(view_);
  // An attempt to open a file: address and an attempt to open a window of the app's own scheme
  // must both leave the page where it is, and must not send either address outside.
  js(view_, "window.location.href = 'file:///etc/hostname'; return null;");
  js(view_, "window.open('torvane-app://localhost/index.html'); return null;");
  spin_until([] { return false; }, 300);
  EXPECT_EQ(std::string(webkit_web_view_get_uri(view_)), AppScheme::page_uri());
  EXPECT_EQ(js(view_, "return window.__dep;"), "2");
  EXPECT_TRUE(opened_.empty());
}

}  // namespace
