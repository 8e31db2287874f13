/*
 * Drives the X server's pointer through the XTest extension. fake_pointer_available checks that
 * GDK runs on X11 and that the extension answers, and it should be checked before the other calls
 * are used. Moves and button presses all go through one Display, which is opened on first use and
 * flushed after each faked event.
 */
#include "support/fake_pointer.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace torvane::test {
namespace {

Display* display() {
  // Opened once, on the first call, and kept for the rest of the program; it is null when no X
  // display can be reached.
  static Display* d = XOpenDisplay(nullptr);
  return d;
}

}  // namespace

bool fake_pointer_available() {
  int event = 0, error = 0, major = 0, minor = 0;
  return GDK_IS_X11_DISPLAY(gdk_display_get_default()) && display() != nullptr &&
         XTestQueryExtension(display(), &event, &error, &major, &minor);
}

void fake_pointer_move(int x, int y) {
  XTestFakeMotionEvent(display(), -1, x, y, 0);
  XFlush(display());
}

void fake_pointer_button(bool down) {
  // Button 1 is pressed when down is true and released when it is false.
  XTestFakeButtonEvent(display(), 1, down ? True : False, 0);
  XFlush(display());
}

}  // namespace torvane::test
