/*
 * Runs the GTK application that hosts the page. run creates the application and enters its loop,
 * and startup builds the content manager, window events and services. The first command line
 * creates the window, while later ones are handed to the shell and raise the window. The web
 * context, view and setup hook wait until the window has painted, and only a successful hook
 * creates the command queue and opens the scheme's transport. After the loop ends, the queue gets
 * two seconds to stop before the process exits without waiting.
 */
#include "shell/desktop.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_scheme.hpp"
#include "shell/assets.hpp"
#include "shell/command_queue.hpp"
#include "shell/facilities.hpp"
#include "shell/file_drop.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/navigation.hpp"
#include "shell/page_events.hpp"
#include "shell/shell_app.hpp"
#include "src/lib/config.hpp"
#include "src/lib/crash.hpp"

namespace torvane {

// The environment is read only once; stamps are in microseconds, so 3 s plus 250000 ns prints
// 3000250.
void startup_trace(const char* what) {
  static const bool on = std::getenv("TORVANE_TRACE_STARTUP") != nullptr;
  if (!on) return;
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  std::fprintf(stderr, "torvane-trace %s %lld\n", what,
               static_cast<long long>(ts.tv_sec) * 1000000LL + ts.tv_nsec / 1000);
}

namespace {

void trace(const char* what) { startup_trace(what); }

class Desktop {
 public:
  explicit Desktop(const DesktopOptions& options) : options_(options) {}

  int run() {
    GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
    // One instance per user: a later start hands its command line to the running one. A test
    // run under the driver, or a session without a bus to meet on, runs alone.
    if (options_.automation || !session_bus_available()) {
      flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
    }
    app_.reset(gtk_application_new(std::string(config::kIdentifier).c_str(), flags));
    g_application_add_main_option(G_APPLICATION(app_.get()), "automation", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE,
                                  "Let WebKitWebDriver drive the window", nullptr);
    // Captureless lambdas prefixed with unary + decay to plain function pointers for G_CALLBACK,
    // and this is passed as the user data.
    g_signal_connect(app_.get(), "startup", G_CALLBACK(+[](GApplication*, gpointer self) {
      static_cast<Desktop*>(self)->on_startup();
    }), this);
    g_signal_connect(app_.get(), "command-line",
                     G_CALLBACK(+[](GApplication*, GApplicationCommandLine* line, gpointer self) -> int {
                       return static_cast<Desktop*>(self)->on_command_line(line);
                     }),
                     this);
    const int status = g_application_run(G_APPLICATION(app_.get()), options_.argc, options_.argv);
    if (!started_) {
      // Handed over to the running instance (its answer), or the application never ran.
      return status;
    }
    // queue_ exists only if the setup hook succeeded. std::_Exit skips destructors, including the
    // queue's joining one, so stdio is flushed by hand first.
    if (queue_ && !queue_->stop_within(std::chrono::seconds(2))) {
      // A body still runs (perhaps waiting on a dialog that is gone): end without waiting.
      std::fflush(nullptr);
      std::_Exit(exit_code_);
    }
    queue_.reset();
    return exit_code_;
  }

 private:
  static bool session_bus_available() {
    GError* error = nullptr;
    // The bus is probed once; without it, GApplication cannot negotiate a single instance.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
      g_error_free(error);
      return false;
    }
    g_object_unref(bus);
    return true;
  }

  void on_startup() {
    trace("gtk-startup");
    // Events may be emitted from here on (a link at start); they wait for the page.
    content_.reset(webkit_user_content_manager_new());
    // WindowEvents is built on the content manager that views are later created with, so it needs
    // no view yet.
    events_ = std::make_unique<WindowEvents>(content_.get());
    // The page's first message on this channel marks it ready in the start-up trace.
    g_signal_connect(content_.get(), "script-message-received::torvaneEvents",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer) { trace("page-ready"); }), nullptr);
    shell_.set_events(events_.get());
    shell_.make_services();
    // A session ending (or Ctrl+C in a terminal) closes the window like the user would.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
      // The source stays installed: a first signal destroys the window, and a repeated one finds
      // no window and quits the application.
      g_unix_signal_add(signal, +[](gpointer self) -> gboolean {
        static_cast<Desktop*>(self)->close();
        return G_SOURCE_CONTINUE;
      }, this);
    }
  }

  void close() {
    if (window_) {
      gtk_widget_destroy(GTK_WIDGET(window_));
    } else {
      g_application_quit(G_APPLICATION(app_.get()));
    }
  }

  int on_command_line(GApplicationCommandLine* line) {
    gint argc = 0;
    gchar** argv = g_application_command_line_get_arguments(line, &argc);
    std::vector<std::string> args;
    // Index 0 is the program itself; --automation is a main option, not an argument for the shell.
    for (gint i = 1; i < argc; ++i) {
      if (std::string_view(argv[i]) != "--automation") args.emplace_back(argv[i]);
    }
    g_strfreev(argv);
    // started_ separates the first command line, which creates the window, from later ones
    // forwarded by other starts.
    if (started_) {
      handle_command_line(shell_, args, false);
      if (window_) gtk_window_present(window_);
      return 0;
    }
    started_ = true;
    handle_command_line(shell_, args, true);
    create_window();
    return 0;
  }

  // The web context takes a while to make; the window shows its background first.
  void make_web_context() {
    // Automation is allowed on this context only when the options ask for it.
    context_.reset(webkit_web_context_new());
    if (options_.automation) {
      webkit_web_context_set_automation_allowed(context_.get(), TRUE);
      g_signal_connect(context_.get(), "automation-started",
                       G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                         static_cast<Desktop*>(self)->on_automation(session);
                       }),
                       this);
    }
    scheme_ = std::make_unique<AppScheme>(context_.get(), *options_.assets);
    refuse_downloads(context_.get());
  }

  // Once the window has painted (or shortly after, whatever the window manager does): the web
  // view, then the setup hook, then the transport.
  void fill_window() {
    // Both the post-draw idle and the 150 ms timeout call this, and filled_ turns the later call
    // into a no-op; if the window was closed first, nothing is built.
    if (filled_ || window_ == nullptr) return;
    filled_ = true;
    make_web_context();
    if (!options_.automation) gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(make_view(false)));
    gtk_widget_show_all(GTK_WIDGET(window_));
    trace("window-created");
    // The setup hook runs once the window is shown and the page is loading, and before the
    // transport opens.
    run_setup();
    trace("setup-done");
  }

  void create_window() {
    const auto& cfg = config::kMainWindow;
    window_ = GTK_WINDOW(gtk_application_window_new(app_.get()));
    gtk_window_set_title(window_, std::string(cfg.title).c_str());
    gtk_window_set_default_size(window_, cfg.width, cfg.height);
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    GdkGeometry min{};
    min.min_width = cfg.min_width;
    min.min_height = cfg.min_height;
    // Only the minimum size is hinted, and the null widget argument applies it to the window
    // itself.
    gtk_window_set_geometry_hints(window_, nullptr, &min, GDK_HINT_MIN_SIZE);
    set_icon();
    GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
    // Paints the window before the web view exists, so start-up shows a colour rather than
    // nothing.
    gtk_css_provider_load_from_data(css.get(), "window { background-color: #19120a; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)), GTK_STYLE_PROVIDER(css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_signal_connect(window_, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
      trace("window-shown");
      return FALSE;
    }), nullptr);
    // Clears the pointers the window owned, so close, fill_window and automation_view see no
    // window, and the scheme stops treating any view as the main page.
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
      auto* d = static_cast<Desktop*>(self);
      d->window_ = nullptr;
      d->view_ = nullptr;
      if (d->scheme_) d->scheme_->set_main_view(nullptr);
    }), this);
    if (options_.automation) {
      // Under the driver the window shows with the view its session creates.
      fill_window();
      return;
    }
    // Filling waits for the first frame: after each draw, a high-priority idle runs fill_window
    // once that paint is done.
    g_signal_connect_after(window_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer self) -> gboolean {
      g_idle_add_full(G_PRIORITY_HIGH_IDLE, +[](gpointer d) -> gboolean {
        static_cast<Desktop*>(d)->fill_window();
        return G_SOURCE_REMOVE;
      }, self, nullptr);
      return FALSE;
    }), this);
    // Fallback in case no draw ever arrives; the source is removed after one run.
    g_timeout_add(150, +[](gpointer self) -> gboolean {
      static_cast<Desktop*>(self)->fill_window();
      return G_SOURCE_REMOVE;
    }, this);
    gtk_widget_show(GTK_WIDGET(window_));
  }

  void set_icon() {
    // Checked first because resolve falls back to index.html, which would hand the page's HTML to
    // the image loader.
    if (!options_.assets->contains("/logo.png")) return;
    auto logo = options_.assets->resolve("/logo.png");
    if (!logo) return;
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    const auto& bytes = *logo->bytes;
    if (gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader.get(), nullptr)) {
      if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get())) gtk_window_set_icon(window_, icon);
    } else {
      // The loader is closed even after a failed write, and the error from this close is ignored.
      gdk_pixbuf_loader_close(loader.get(), nullptr);
    }
  }

  WebKitWebView* make_view(bool automation) {
    // Automation control is set at construction, together with the context and the content
    // manager.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                         content_.get(), "is-controlled-by-automation", automation, nullptr));
    const auto& cfg = config::kMainWindow;
    GdkRGBA background{cfg.background_rgba[0], cfg.background_rgba[1], cfg.background_rgba[2], cfg.background_rgba[3]};
    webkit_web_view_set_background_color(view_, &background);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // Developer tools are on only when TORVANE_DEVTOOLS is set, to any value.
    webkit_settings_set_enable_developer_extras(settings, std::getenv("TORVANE_DEVTOOLS") != nullptr);
    gtk_widget_set_size_request(GTK_WIDGET(view_), cfg.min_width, cfg.min_height);
    // Navigation guard, file drops, event attachment and the main-view mark are all in place
    // before the first load below.
    guard_navigation(view_);
    watch_file_drops(GTK_WIDGET(view_), *events_);
    events_->attach(view_);
    scheme_->set_main_view(view_);
    g_signal_connect(view_, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason reason, gpointer self) {
                       // The page is gone; show it again rather than a blank window.
                       std::fprintf(stderr, "The page's process ended (%s); reloading it\n",
                                    reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory");
                       // The events object is told the page has left before the same address is
                       // loaded again.
                       static_cast<Desktop*>(self)->events_->page_leaving();
                       webkit_web_view_load_uri(v, AppScheme::page_uri().c_str());
                     }),
                     this);
    webkit_web_view_load_uri(view_, AppScheme::page_uri().c_str());
    return view_;
  }

  void run_setup() {
    // Nothing reaches the command thread before the hook has returned: the transport is
    // opened only afterwards.
    auto result = options_.setup ? options_.setup(shell_) : Result<Unit>(Unit{});
    // A missing hook counts as success. On failure, the text goes to standard error and to
    // capture_fatal before the program ends.
    if (!result) {
      const std::string text = setup_failure_text(result.error());
      std::fprintf(stderr, "%s\n", text.c_str());
      capture_fatal(text);
      // 101 is the fatal-error code that run_desktop documents.
      exit_code_ = 101;
      // Destroying the window runs its destroy handler first; then the application is told to
      // quit.
      if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
      g_application_quit(G_APPLICATION(app_.get()));
      return;
    }
    // The scheme refuses calls until serve is called, so the queue exists before any request can
    // reach it.
    queue_ = std::make_unique<CommandQueue>(shell_);
    scheme_->serve(queue_.get(), shell_.facilities());
  }

  void on_automation(WebKitAutomationSession* session) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(config::kPackageName).c_str());
    webkit_application_info_set_version(info, 0, 1, 10);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                       return static_cast<Desktop*>(self)->automation_view();
                     }),
                     this);
  }

  WebKitWebView* automation_view() {
    // The driver may ask more than once; the existing view is returned, or null once the window is
    // gone.
    if (view_ != nullptr || window_ == nullptr) return view_;
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(make_view(true)));
    // The driver closes the window through the view.
    g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
      auto* d = static_cast<Desktop*>(self);
      if (d->window_) gtk_widget_destroy(GTK_WIDGET(d->window_));
    }), this);
    gtk_widget_show_all(GTK_WIDGET(window_));
    return view_;
  }

  // Held by reference, so the caller's options must outlive run.
  const DesktopOptions& options_;
  GObjectPtr<GtkApplication> app_;
  // Declared before queue_, so the queue, which holds a reference to the shell, is destroyed
  // first.
  ShellApp shell_{ShellKind::Window};
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> content_;
  std::unique_ptr<AppScheme> scheme_;
  std::unique_ptr<WindowEvents> events_;
  std::unique_ptr<CommandQueue> queue_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool started_ = false;
  bool filled_ = false;
  int exit_code_ = 0;
};

}  // namespace

std::string setup_failure_text(const std::string& error) {
  return "Failed to setup app: error encountered during setup hook: " + error;
}

int run_desktop(const DesktopOptions& options) {
  // Numbers stay locale-free: GTK would otherwise take LC_NUMERIC from the environment.
  gtk_disable_setlocale();
  Desktop desktop(options);
  return desktop.run();
}

}  // namespace torvane
