#!/bin/sh
# Command bridge in the real window (test build from `make native-test`): invoke round trip sequential and
# pipelined, channel throughput, another call while a 10 MiB save_pdf and while large file writes are in
# flight, the same while the mirror takes in a 50 MB note file and writes it again, and the host's memory
# after a page-script flood of unfinished and oversized transfers.
set -e
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1920x1080x24" sh "$0" "$@"; fi
cd "$(dirname "$0")/../packages/app"
export TOLVAR_BIN="${TOLVAR_BIN:-$(cd ../.. && pwd)/build/native-test/tolvar-notes}"
exec node bench/run.mjs bench/bridge.bench.ts
