// The GTK dialogs under a virtual display: each opens on the main thread while the calling thread
// waits, answers what the user chose, and closes without hanging either thread.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include "shell/gtk_dialogs.hpp"
#include "support/test_support.hpp"

using namespace torvane;
namespace fs = std::filesystem;

namespace {

// An Xvfb of our own for the whole program; none: the tests are skipped.
class VirtualDisplay : public ::testing::Environment {
 public:
  void SetUp() override {
    gchar* xvfb = g_find_program_in_path("Xvfb");
    if (xvfb == nullptr) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive the tests
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      execl(xvfb, "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    g_free(xvfb);
    close(fds[1]);
    char buf[32] = {0};
    const ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (n <= 0) return;
    const std::string display = ":" + std::string(buf, static_cast<std::size_t>(n - (buf[n - 1] == '\n')));
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("GTK_USE_PORTAL");
    // No session bus: without this, GTK would start one through the display (dbus-launch),
    // which outlives the display and takes this process down with it.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/torvane-test-bus", 1);
    setenv("GIO_USE_VFS", "local", 1);
    ready_ = gtk_init_check(nullptr, nullptr);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  static bool ready() { return ready_; }

 private:
  pid_t pid_ = -1;
  static inline bool ready_ = false;
};

const auto* const display_env = ::testing::AddGlobalTestEnvironment(new VirtualDisplay);

// Turns the main loop until `found` answers a window or the time runs out.
template <class T>
T* wait_for_window(std::function<bool(GtkWindow*)> match) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    GList* all = gtk_window_list_toplevels();
    GtkWindow* hit = nullptr;
    for (GList* l = all; l != nullptr; l = l->next) {
      auto* w = GTK_WINDOW(l->data);
      if (gtk_widget_get_visible(GTK_WIDGET(w)) && match(w)) hit = w;
    }
    g_list_free(all);
    if (hit != nullptr) return reinterpret_cast<T*>(hit);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return nullptr;
}

// Turns the main loop until the caller's answer is there.
template <class T>
T settle(std::future<T>& answer) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the dialog never answered";
      std::_Exit(1);
    }
  }
  return answer.get();
}

#define NEED_DISPLAY() \
  if (!VirtualDisplay::ready()) GTEST_SKIP() << "no virtual display (Xvfb) here"

TEST(GtkDialogs, QuestionAnswersTrueOnlyForTheOkButton) {
  NEED_DISPLAY();
  auto dialogs = make_gtk_dialog_service(nullptr);
  for (gint response : {GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL, GTK_RESPONSE_DELETE_EVENT}) {
    auto answer = std::async(std::launch::async, [&] {
      return dialogs->message(MessageOptions{"Update available", "A new version of Torvane is available", "info",
                                             "Install", "Later"});
    });
    auto* d = wait_for_window<GtkDialog>([](GtkWindow* w) { return GTK_IS_MESSAGE_DIALOG(w); });
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d)), "Update available");
    GtkWidget* ok = gtk_dialog_get_widget_for_response(d, GTK_RESPONSE_OK);
    GtkWidget* cancel = gtk_dialog_get_widget_for_response(d, GTK_RESPONSE_CANCEL);
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(ok)), "Install");
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(cancel)), "Later");
    gtk_dialog_response(d, response);
    EXPECT_EQ(settle(answer), response == GTK_RESPONSE_OK) << response;
  }
}

TEST(GtkDialogs, OpenAnswersTheChosenFilesOrNothing) {
  NEED_DISPLAY();
  test::TempDir dir;
  const auto pdf = dir.path() / "paper.pdf";
  test::write_file(pdf, "%PDF-1.4\n");
  auto dialogs = make_gtk_dialog_service(nullptr);
  for (bool accept : {true, false}) {
    auto answer = std::async(std::launch::async,
                             [&] { return dialogs->open_files("Add PDFs", {{"PDF", {"pdf"}}}, true); });
    auto* d = wait_for_window<GtkDialog>([](GtkWindow* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); });
    ASSERT_NE(d, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(d);
    EXPECT_TRUE(gtk_file_chooser_get_select_multiple(chooser));
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    ASSERT_EQ(g_slist_length(filters), 1u);
    EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data)), "PDF");
    g_slist_free(filters);
    if (accept) {
      gtk_file_chooser_select_filename(chooser, pdf.c_str());
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      for (;;) {
        while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
        gchar* f = gtk_file_chooser_get_filename(chooser);
        const bool there = f != nullptr;
        g_free(f);
        if (there || std::chrono::steady_clock::now() > deadline) break;
      }
    }
    gtk_dialog_response(d, accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    const auto paths = settle(answer);
    if (accept) {
      EXPECT_EQ(paths, std::vector<std::string>{pdf.string()});
    } else {
      EXPECT_TRUE(paths.empty());
    }
  }
}

TEST(GtkDialogs, SaveOffersThePresetNameAndAnswersThePath) {
  NEED_DISPLAY();
  test::TempDir dir;
  auto dialogs = make_gtk_dialog_service(nullptr);
  for (bool accept : {true, false}) {
    auto answer = std::async(std::launch::async,
                             [&] { return dialogs->save_file("", "Notes (annotated).pdf", {{"PDF", {"pdf"}}}); });
    auto* d = wait_for_window<GtkDialog>([](GtkWindow* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); });
    ASSERT_NE(d, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(d);
    gchar* name = gtk_file_chooser_get_current_name(chooser);
    EXPECT_STREQ(name, "Notes (annotated).pdf");
    g_free(name);
    if (accept) {
      gtk_file_chooser_set_current_folder(chooser, dir.path().c_str());
      while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    }
    gtk_dialog_response(d, accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    const auto path = settle(answer);
    if (accept) {
      EXPECT_EQ(path, std::optional<std::string>((dir.path() / "Notes (annotated).pdf").string()));
    } else {
      EXPECT_FALSE(path.has_value());
    }
  }
}

}  // namespace
