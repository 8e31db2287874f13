#!/usr/bin/env bash
# Under Xvfb: the window's transport test in a real web view (build/tests/window_test), then a
# smoke run of the real window: WebKitWebDriver drives ./build/torvane (page, title,
# the page's own transport, a screenshot, closing the window with exit code 0), then the program
# runs on its own (page ready, a second start handing over, exit 0 on SIGTERM, exit 101 when the
# setup hook fails), and the window opens a generated PDF and shows its first page
# (scripts/smoke-viewer.mjs). Everything has a time-out; child process groups are killed.
set -euo pipefail
cd "$(dirname "$0")/.."
log=build/smoke-window.log
export NO_AT_BRIDGE=1
# The private session bus and the desktop portals it starts are chatty; their lines go to the log.
if ! timeout -k 10 300 xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" \
    dbus-run-session -- sh -c 'build/tests/window_test --gtest_brief=1 && node scripts/smoke-window.mjs "$@" && node scripts/smoke-viewer.mjs' \
    smoke "$@" 2>"$log"; then
  tail -n 60 "$log"
  exit 1
fi
