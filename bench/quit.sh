#!/bin/sh
# What survives the program's end with every core busy (stress-ng), beside the same trials on the idle
# machine: window close and SIGTERM 300 ms after an edit, SIGKILL once the indicator says saved; survived
# and lost counts, exit times (median, p95, max) and the load average. Needs the test build
# (make native-test). QUIT_BENCH_TRIALS (default 30) trials of each; QUIT_BENCH_STRESS workers (default: one per core).
set -eu
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1920x1080x24" sh "$0" "$@"; fi
cd "$(dirname "$0")/.."
export TOLVAR_BIN="${TOLVAR_BIN:-$(pwd)/build/native-test/tolvar-notes}"
[ -x "$TOLVAR_BIN" ] || { echo "programme de test introuvable : $TOLVAR_BIN (make native-test)" >&2; exit 1; }
command -v stress-ng >/dev/null || { echo "stress-ng manquant : tools/install-deps.sh" >&2; exit 1; }
cd packages/app
exec node bench/quit-bench.mjs
