#!/usr/bin/env bash
# Sets up, builds and runs every test suite: native (ctest), interface (Vitest), end-to-end in
# Chromium against the development server, and a smoke run of the real window under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

echo "== native tests"
(cd build && ctest --output-on-failure --parallel "$(nproc)" --timeout 300)

echo "== interface tests"
(cd ui && npx vitest run)

echo "== end-to-end tests"
(cd ui && node --test --test-concurrency=1 e2e/)

if [ -x scripts/smoke-window.sh ]; then
  echo "== window smoke test"
  scripts/smoke-window.sh
fi
