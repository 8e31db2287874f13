#!/usr/bin/env bash
# Regenerates the page's command signatures from core/bridge/commands.def.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target gen_ts_commands >/dev/null
./build/gen_ts_commands > ui/src/store/commands.gen.ts
