#!/usr/bin/env bash
# Benchmark of the annotated export against PyMuPDF writing the same marks, in one run.
# PyMuPDF comes from PyPI into a virtual environment of this benchmark's own (Debian's
# python3-fitz fails as soon as annotations are added).
set -euo pipefail
cd "$(dirname "$0")/.."
venv=build/bench-venv
if [ ! -x "$venv/bin/python" ] || ! "$venv/bin/python" -c 'import pymupdf' 2>/dev/null; then
  python3 -m venv "$venv"
  "$venv/bin/pip" install --quiet --disable-pip-version-check pymupdf
fi
cmake -S core -B build -G Ninja >/dev/null
cmake --build build --parallel "${TORVANE_JOBS:-4}" --target export_bench
build/bench/export_bench --runs "${RUNS:-5}" --peer "$venv/bin/python" core/bench/export_peer_pymupdf.py
