#!/usr/bin/env bash
# Viewer benchmark (printed, not asserted; not part of scripts/test.sh): a 2,000-page PDF opened
# at page 1,500 in our viewer and in pdf.js's own viewer component, in the same headless
# Chromium, and the peak canvas memory of both at zoom 3.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
scripts/build.sh >/dev/null
(cd ui && node bench/viewer-bench.mjs)
