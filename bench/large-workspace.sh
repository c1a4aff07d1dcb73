#!/bin/sh
# A large workspace in the real program (test build from `make native-test`): LARGE_NOTES generated realistic
# notes (50,000) beside LARGE_REFERENCE (4,000) and the empty workspace in the same run: import peak memory,
# restart time to usable (LARGE_RESTARTS restarts), the longest main-thread task after it, and the graph,
# palette and search times, each with the ratio to the reference. Long (the import of 50,000 notes), bounded:
# see packages/app/bench/large-workspace-bench.mjs for the limits.
set -e
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1920x1080x24" sh "$0" "$@"; fi
cd "$(dirname "$0")/../packages/app"
exec node bench/large-workspace-bench.mjs
