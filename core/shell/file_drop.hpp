// Files dragged from the system onto the window reach the page as its drag-and-drop events:
// "drag-drop://enter" {paths, position}, "drag-drop://over" {position}, "drag-drop://drop"
// {paths, position} and "drag-drop://leave" {}. Drags inside the page stay the web view's own.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace torvane {

class EventSink;

// Local file paths of a text/uri-list, in order; other addresses are left out.
std::vector<std::string> paths_of_uris(const char* const* uris);

// Watches `widget` (the web view) for drags of files from other programs.
void watch_file_drops(GtkWidget* widget, EventSink& events);

}  // namespace torvane
