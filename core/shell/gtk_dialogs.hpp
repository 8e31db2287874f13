// Native dialogs with GTK. Each dialog is built and shown on the GTK main thread; the calling
// thread (the command thread or a facility's) waits for the user's answer. Called on the main
// thread itself, the dialog runs while the main loop keeps turning.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "src/lib/dialogs.hpp"

namespace torvane {

// `parent` names the window the dialogs belong to at the moment they open (null: none).
std::unique_ptr<DialogService> make_gtk_dialog_service(std::function<GtkWindow*()> parent);

}  // namespace torvane
