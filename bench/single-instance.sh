#!/usr/bin/env bash
# Later-launch hand-over: time from starting a second copy of the program to
# its exit (status 0), while a first copy runs. Needs the test build
# (make native-test), whose lock name can be made private to this run.
set -euo pipefail
BIN=${TOLVAR_BIN:-$(cd "$(dirname "$0")/.." && pwd)/build/native-test/tolvar-notes}
[ -x "$BIN" ] || { echo "missing $BIN: run make native-test first" >&2; exit 1; }
if [ -z "${BENCH_INNER:-}" ]; then
  export BENCH_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
RUNS=${RUNS:-30}
export SHELL_SINGLE_INSTANCE_TEST_SUFFIX="bench-$$"
work=$(mktemp -d)
# A home of its own: the bench must never open the caller's workspace.
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME"
printf '# Note\n\nTexte.\n' >"$work/note.md"
"$BIN" >/dev/null 2>&1 & first=$!
trap 'kill $first 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
until xdotool search --onlyvisible --pid "$first" >/dev/null 2>&1; do sleep 0.1; done

times=()
for _ in $(seq "$RUNS"); do
  t0=$(date +%s%N)
  (cd "$work" && "$BIN" note.md >/dev/null 2>&1)
  t1=$(date +%s%N)
  times+=($(( (t1 - t0) / 1000 )))
done
printf '%s\n' "${times[@]}" | sort -n | awk -v runs="$RUNS" '
  { v[NR] = $1; sum += $1 }
  END {
    printf "later launch hand-over, %d runs: median %.2f ms, p90 %.2f ms, max %.2f ms, mean %.2f ms\n",
      runs, v[int((NR + 1) / 2)] / 1000, v[int(NR * 0.9 + 0.5)] / 1000, v[NR] / 1000, sum / NR / 1000
  }'
