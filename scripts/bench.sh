#!/usr/bin/env bash
# Benchmarks (printed, not asserted; not part of scripts/test.sh): the native hot paths with
# Google Benchmark, then the real window under Xvfb: start-up times, a trivial command's round
# trip through the window's transport and through the development server, and the largest
# embedded asset served through the window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh >/dev/null
cmake --build build --target shell_bench >/dev/null

echo "== native (Google Benchmark)"
build/bench/shell_bench --benchmark_min_time=0.2

echo "== library: content hash of 512 MB against openssl dgst, get_pdfs over 10,000 PDFs"
cmake --build build --target library_bench >/dev/null
build/bench/library_bench

echo "== chunks: get_all_chunks over 50,000 chunks with 384-float embeddings, store_chunks batches of five"
cmake --build build --target chunks_bench >/dev/null
build/bench/chunks_bench

echo "== window and development server"
export NO_AT_BRIDGE=1
log=build/bench-window.log
if ! timeout -k 10 600 xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" \
    dbus-run-session -- node scripts/bench-window.mjs 2>"$log"; then
  tail -n 40 "$log"
  exit 1
fi
