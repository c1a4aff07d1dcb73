#!/bin/sh
# Memory of the real program (test build from `make native-test`, whose single-instance lock is private to each
# run): PSS per process after a restart, for an empty workspace and for 1,000 and 4,000 generated realistic
# notes imported from Markdown files, and the ratio of the difference to the Markdown bytes (target <= 6).
# The first start (the import) ends once the page, asked through its remote inspector, says a mirror pass is
# done, its records hold every file and the stored document is merged.
# PSS is read once the restarted processes are quiet (under 2% of a core over 10 s), at most MEMORY_SETTLE_S
# (300 by default: a loaded machine takes longer than 90 s to index 4,000 notes) after the restart; the median of
# MEMORY_BENCH_RUNS restarts (3 by default) per workspace. MEMORY_BENCH_SIZES.
set -e
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1920x1080x24" sh "$0" "$@"; fi
cd "$(dirname "$0")/../packages/app"
exec node bench/memory-bench.mjs
