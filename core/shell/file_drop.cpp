#include "shell/file_drop.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "src/lib/events.hpp"

namespace torvane {
namespace {

struct DropWatch {
  EventSink* events = nullptr;
  GdkDragContext* current = nullptr;  // the drag over us, not owned
  // Says what the next data arrival is for; x and y keep the latest position for events sent when
  // the data comes.
  enum class Want { Nothing, Enter, Drop } want = Want::Nothing;
  guint leave_timer = 0;
  int x = 0, y = 0;
};

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

// A drag from another program that carries files.
bool carries_files(GdkDragContext* context) {
  // A source widget is set only for drags inside this program, which are ignored.
  if (gtk_drag_get_source_widget(context) != nullptr) return false;
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list()) return true;
  }
  return false;
}

nlohmann::json position(int x, int y) { return {{"x", x}, {"y", y}}; }

void end_drag(DropWatch& w) {
  if (w.leave_timer) g_source_remove(w.leave_timer);
  w.leave_timer = 0;
  w.current = nullptr;
  w.want = DropWatch::Want::Nothing;
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto& w = *static_cast<DropWatch*>(data);
  if (!carries_files(context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  w.x = x;
  w.y = y;
  if (w.leave_timer) {  // GTK leaves and re-enters between frames; that is no leave
    g_source_remove(w.leave_timer);
    w.leave_timer = 0;
  }
  if (w.current != context) {
    w.current = context;
    w.want = DropWatch::Want::Enter;
    gtk_drag_get_data(widget, context, uri_list(), time);  // the paths, for "enter"
  } else if (w.want == DropWatch::Want::Nothing) {
    w.events->emit("drag-drop://over", {{"position", position(x, y)}});
  }
  return TRUE;
}

void on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  auto& w = *static_cast<DropWatch*>(data);
  if (context != w.current) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK also leaves right before a drop; only a leave without a drop follows is reported.
  if (w.leave_timer) g_source_remove(w.leave_timer);
  w.leave_timer = g_timeout_add(60, [](gpointer d) -> gboolean {
    auto& watch = *static_cast<DropWatch*>(d);
    watch.leave_timer = 0;
    end_drag(watch);
    watch.events->emit("drag-drop://leave", nlohmann::json::object());
    return G_SOURCE_REMOVE;
  }, &w);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto& w = *static_cast<DropWatch*>(data);
  // A drag already tracked is accepted without checking its targets again.
  if (context != w.current && !carries_files(context)) return FALSE;
  if (w.leave_timer) g_source_remove(w.leave_timer);
  w.leave_timer = 0;
  w.current = context;
  w.x = x;
  w.y = y;
  w.want = DropWatch::Want::Drop;
  gtk_drag_get_data(widget, context, uri_list(), time);
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
             gpointer data) {
  auto& w = *static_cast<DropWatch*>(data);
  // Data this watch did not ask for, or for another drag, goes to the widget's other handlers.
  if (context != w.current || w.want == DropWatch::Want::Nothing) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  gchar** uris = gtk_selection_data_get_uris(selection);
  const auto paths = paths_of_uris(uris);
  g_strfreev(uris);
  if (w.want == DropWatch::Want::Enter) {
    w.want = DropWatch::Want::Nothing;
    w.events->emit("drag-drop://enter", {{"paths", paths}, {"position", position(w.x, w.y)}});
    return;
  }
  const int x = w.x, y = w.y;
  end_drag(w);
  // Success without deleting, so the source keeps its files.
  gtk_drag_finish(context, TRUE, FALSE, time);
  w.events->emit("drag-drop://drop", {{"paths", paths}, {"position", position(x, y)}});
}

}  // namespace

std::vector<std::string> paths_of_uris(const char* const* uris) {
  std::vector<std::string> paths;
  for (; uris != nullptr && *uris != nullptr; ++uris) {
    gchar* path = g_filename_from_uri(*uris, nullptr, nullptr);
    // URIs that do not name local files are skipped; a null array gives no paths.
    if (path == nullptr) continue;
    paths.emplace_back(path);
    g_free(path);
  }
  return paths;
}

void watch_file_drops(GtkWidget* widget, EventSink& events) {
  auto* watch = new DropWatch{};  // lives as long as the widget
  watch->events = &events;
  // The destroy notify removes a pending leave timer, so it cannot fire on a freed watch.
  g_object_set_data_full(G_OBJECT(widget), "torvane-file-drops", watch, [](gpointer p) {
    auto* w = static_cast<DropWatch*>(p);
    if (w->leave_timer) g_source_remove(w->leave_timer);
    delete w;
  });
  g_signal_connect(widget, "drag-motion", G_CALLBACK(on_motion), watch);
  g_signal_connect(widget, "drag-leave", G_CALLBACK(on_leave), watch);
  g_signal_connect(widget, "drag-drop", G_CALLBACK(on_drop), watch);
  g_signal_connect(widget, "drag-data-received", G_CALLBACK(on_data), watch);
}

}  // namespace torvane
