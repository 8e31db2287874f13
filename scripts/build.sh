#!/usr/bin/env bash
# Builds the interface, then the native program with the interface packed into it.
set -euo pipefail
cd "$(dirname "$0")/.."
(cd ui && npm run --silent build)
cmake -S core -B build -G Ninja -DCMAKE_BUILD_TYPE="${TORVANE_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build build --parallel "${TORVANE_JOBS:-4}"
