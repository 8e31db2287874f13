/*
 * Shows GTK message, open and save dialogs for callers on any thread, and returns the user's
 * answer synchronously. Each public method builds its dialog inside a start function handed to
 * on_main_thread. That helper runs the function on the default main context and blocks on a
 * promise until the dialog's handler calls finish. From another thread the start function is
 * queued as an idle source; on the main thread the caller turns the context itself until the
 * answer arrives. File choosers go through run_native, and parent() is asked again each time a
 * dialog opens.
 */
#include "shell/gtk_dialogs.hpp"

#include <future>
#include <utility>

namespace torvane {

namespace {

// Runs `start` on the main thread; `start` shows a dialog and calls `finish` with the answer
// once the user has chosen. Blocks the caller until then.
template <class T>
T on_main_thread(std::function<void(std::function<void(T)>)> start) {
  // Shared by the caller and every copy of finish, so the promise outlives whichever side is done
  // last.
  struct Job {
    std::function<void(std::function<void(T)>)> start;
    std::promise<T> promise;
    bool settled = false;
  };
  auto job = std::make_shared<Job>();
  job->start = std::move(start);
  auto future = job->promise.get_future();
  auto finish = [job](T value) {
    // A second answer is dropped. In message both the response and destroy handlers call finish,
    // and a second set_value would throw std::future_error.
    if (job->settled) return;
    job->settled = true;
    job->promise.set_value(std::move(value));
  };
  GMainContext* main = g_main_context_default();
  // The main thread cannot simply block on the future, because the dialog's response only arrives
  // through this same loop. Instead it iterates the context, blocking per iteration, until finish
  // has run.
  if (g_main_context_is_owner(main)) {
    job->start(finish);
    while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) g_main_context_iteration(main, TRUE);
    return future.get();
  }
  using Boxed = std::pair<std::shared_ptr<Job>, std::function<void(T)>>;
  // An idle source, not g_main_context_invoke: that would run the dialog right here whenever
  // the main context happens to be free for a moment.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  // The Boxed pair keeps the job and finish alive until the callback has run once; the destroy
  // notify frees it when the source is removed.
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto* boxed = static_cast<Boxed*>(data);
        boxed->first->start(boxed->second);
        return G_SOURCE_REMOVE;
      },
      new Boxed(job, finish), [](gpointer data) { delete static_cast<Boxed*>(data); });
  g_source_attach(source, main);
  // Once attached, the context holds its own reference, so dropping ours leaves the source alive
  // until it runs.
  g_source_unref(source);
  // Blocks this thread until a main-thread handler calls finish.
  return future.get();
}

// Button labels are mnemonics in GTK: a literal underscore is written twice.
std::string button_label(const std::string& label) {
  // For example, "Save_as" becomes "Save__as", so GTK shows the underscore instead of underlining
  // the next letter.
  std::string out;
  for (char c : label) {
    if (c == '_') out.push_back('_');
    out.push_back(c);
  }
  return out;
}

// Each FileFilter becomes one GTK filter named f.name, with one glob per extension, added in the
// given order; an empty list adds no filter.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) {
      // Extensions match in any case: "*.[pP][dD][fF]".
      std::string pattern = "*.";
      for (char c : ext) {
        const char lo = static_cast<char>(g_ascii_tolower(c));
        const char up = static_cast<char>(g_ascii_toupper(c));
        if (lo != up) {
          pattern += '[';
          pattern += lo;
          pattern += up;
          pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
          pattern += '[';
          pattern += c;
          pattern += ']';
        } else {
          // Digits and other characters without case are copied unchanged.
          pattern += c;
        }
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

class GtkDialogs final : public DialogService {
 public:
  explicit GtkDialogs(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

  // Returns true only for the OK button; Cancel, closing the window, or destruction without a
  // response all yield false.
  bool message(const MessageOptions& o) override {
    return on_main_thread<bool>([this, o](std::function<void(bool)> finish) {
      GtkMessageType type = GTK_MESSAGE_INFO;
      if (o.kind == "warning") type = GTK_MESSAGE_WARNING;
      if (o.kind == "error") type = GTK_MESSAGE_ERROR;
      // Only kind "info" becomes a question when there is a cancel button; warning and error keep
      // their type, and any other kind stays info.
      if (o.cancel_label) type = o.kind == "info" ? GTK_MESSAGE_QUESTION : type;
      // The "%s" format keeps percent signs in the message from being read as format directives.
      GtkWidget* d = gtk_message_dialog_new(parent(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                            type, GTK_BUTTONS_NONE, "%s", o.message.c_str());
      gtk_window_set_title(GTK_WINDOW(d), o.title.c_str());
      if (o.cancel_label) gtk_dialog_add_button(GTK_DIALOG(d), button_label(*o.cancel_label).c_str(), GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(GTK_DIALOG(d), button_label(o.ok_label.value_or("Ok")).c_str(), GTK_RESPONSE_OK);
      // Enter picks OK.
      gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
      // One heap copy is used by both handlers and freed through the response connection's closure
      // notify.
      auto* done = new std::function<void(bool)>(std::move(finish));
      g_signal_connect_data(d, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer user) {
                              (*static_cast<std::function<void(bool)>*>(user))(response == GTK_RESPONSE_OK);
                              // Destroying here also emits destroy, whose finish call is then
                              // ignored because the job is already settled.
                              gtk_widget_destroy(GTK_WIDGET(dialog));
                            }),
                            done, [](gpointer user, GClosure*) { delete static_cast<std::function<void(bool)>*>(user); },
                            static_cast<GConnectFlags>(0));
      // Destroyed without an answer (the parent went away): cancelled.
      g_signal_connect(d, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer user) {
                         (*static_cast<std::function<void(bool)>*>(user))(false);
                       }), done);
      gtk_widget_show_all(d);
      gtk_window_present(GTK_WINDOW(d));
    });
  }

  // Returns the chosen paths in the chooser's order; cancel or any response other than accept
  // gives an empty vector.
  std::vector<std::string> open_files(const std::string& title, const std::vector<FileFilter>& filters,
                                      bool multiple) override {
    return on_main_thread<std::vector<std::string>>([this, title, filters,
                                                     multiple](std::function<void(std::vector<std::string>)> finish) {
      GtkFileChooserNative* n = gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), parent(),
                                                            GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
      gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(n), multiple);
      // Limiting the chooser to local files lets gtk_file_chooser_get_filenames below return
      // file-system paths.
      gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(n), TRUE);
      add_filters(GTK_FILE_CHOOSER(n), filters);
      run_native(n, [finish](GtkFileChooserNative* chooser, gint response) {
        std::vector<std::string> paths;
        if (response == GTK_RESPONSE_ACCEPT) {
          GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
          // Each name is copied into a std::string before the list and its strings are freed.
          for (GSList* l = names; l != nullptr; l = l->next) paths.emplace_back(static_cast<char*>(l->data));
          g_slist_free_full(names, g_free);
        }
        finish(std::move(paths));
      });
    });
  }

  // Returns the chosen path, or nullopt on cancel or when the chooser yields no file name.
  std::optional<std::string> save_file(const std::string& title, const std::string& default_name,
                                       const std::vector<FileFilter>& filters) override {
    return on_main_thread<std::optional<std::string>>(
        [this, title, default_name, filters](std::function<void(std::optional<std::string>)> finish) {
          GtkFileChooserNative* n = gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), parent(),
                                                                GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
          // GTK asks before replacing an existing file, so a returned path may name a file that
          // will be overwritten.
          gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(n), TRUE);
          gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(n), TRUE);
          if (!default_name.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(n), default_name.c_str());
          add_filters(GTK_FILE_CHOOSER(n), filters);
          run_native(n, [finish](GtkFileChooserNative* chooser, gint response) {
            std::optional<std::string> path;
            if (response == GTK_RESPONSE_ACCEPT) {
              if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
                path = name;
                g_free(name);
              }
            }
            finish(std::move(path));
          });
        });
  }

 private:
  using Respond = std::function<void(GtkFileChooserNative*, gint)>;

  // Shows the chooser modally and hands its response over once; the chooser lives until then.
  static void run_native(GtkFileChooserNative* n, Respond respond) {
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(n), TRUE);
    // After the single response, respond runs and the chooser is released; the heap Respond is
    // freed with the closure.
    g_signal_connect_data(n, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer user) {
                            (*static_cast<Respond*>(user))(GTK_FILE_CHOOSER_NATIVE(d), response);
                            // This drops the reference from gtk_file_chooser_native_new, which is
                            // what keeps the chooser alive while it is shown.
                            g_object_unref(d);
                          }),
                          new Respond(std::move(respond)),
                          [](gpointer user, GClosure*) { delete static_cast<Respond*>(user); },
                          static_cast<GConnectFlags>(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(n));
  }

  // An empty callback means the dialogs have no parent window.
  GtkWindow* parent() { return parent_ ? parent_() : nullptr; }

  std::function<GtkWindow*()> parent_;
};

}  // namespace

std::unique_ptr<DialogService> make_gtk_dialog_service(std::function<GtkWindow*()> parent) {
  return std::make_unique<GtkDialogs>(std::move(parent));
}

}  // namespace torvane
