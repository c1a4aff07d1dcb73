#!/bin/sh
# The page's own JavaScript heap in the real program (test build from `make native-test`), through its remote
# inspector: after a restart on PAGE_HEAP_NOTES (4000) generated realistic notes and on an empty workspace in
# the same run, the live heap after a full collection by holder and by class, the largest retainers, and the
# engine's held heap. PAGE_HEAP_SNAPSHOT_DIR keeps the two snapshots.
set -e
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1920x1080x24" sh "$0" "$@"; fi
cd "$(dirname "$0")/../packages/app"
exec node --max-old-space-size=8192 bench/page-heap-bench.mjs
