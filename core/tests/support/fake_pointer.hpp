// The X server's test pointer (XTest), kept apart from the tests: X11's macros clash with them.
#pragma once

namespace torvane::test {

// True when GDK runs on X11 and the test pointer is there.
bool fake_pointer_available();
void fake_pointer_move(int x, int y);
void fake_pointer_button(bool down);

}  // namespace torvane::test
