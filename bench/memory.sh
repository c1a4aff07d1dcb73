#!/bin/sh
# Memory of the real program (test build from `make native-test`, whose single-instance lock is private to each
# run): PSS per process after a restart, for an empty workspace and for 1,000 and 4,000 generated realistic
# notes imported from Markdown files, and the ratio of the difference to the Markdown bytes (target <= 6).
# MEMORY_BENCH_SIZES, MEMORY_SETTLE_S (the longest wait after the restart, 90 by default).
set -e
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1920x1080x24" sh "$0" "$@"; fi
cd "$(dirname "$0")/../packages/app"
exec node bench/memory-bench.mjs
