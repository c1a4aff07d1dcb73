#!/bin/sh
# Start-up of the program users run (the release build, build/tolvar-notes, unchanged), against a bare
# WebKitGTK window loading the same index.html from packages/app/dist, alternating, median of N runs each,
# in two cases: a first run (a fresh HOME each run, so the program also seeds its first-run notes), and a
# restart with NOTES realistic notes (default 4,000; one HOME whose Markdown folder the program imported
# and stored at a first, untimed start, copied afresh for each run). Two figures for each:
#   load finished  - from launch to the web view's load-finished;
#   usable window  - from launch until the page shows the sidebar's note rows and the first view (the
#                    home dashboard on a first run, or an open note's editor), with two frames painted
#                    since; for the bare window, until the page's first render is painted.
# Both are timed from outside: bench/startup/timing_hook.c, preloaded, watches the web view and ends the
# process. Each run has a network namespace of its own when possible, so the program's single-instance
# lock never meets another running copy. Then, over N more restarts, the longest main-thread task until the usable
# window and in the 3 s after it (a 4 ms timer's longest gap, less its delay, from bench/startup/longest_task_probe.js;
# NOTES=8000 gives the figure at 8,000 notes), beside N restarts of the empty workspace. Then the release program's size.
# Targets: load-finished ratio <= 1.15; usable window <= 1.6 x the bare window's load-finished, in both
# cases; program <= 10 MB.
set -eu
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1920x1080x24" sh "$0" "$@"; fi
cd "$(dirname "$0")/.."
root=$(pwd)
bin=${TOLVAR_RELEASE_BIN:-$root/build/tolvar-notes}
dist=$root/packages/app/dist
N=${N:-7}
NOTES=${NOTES:-4000}
[ -x "$bin" ] || { echo "programme introuvable : $bin (make build)" >&2; exit 1; }
[ -f "$dist/index.html" ] || { echo "$dist/index.html manquant : npm run build" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
webkit=$(pkg-config --cflags --libs webkit2gtk-4.1)
# shellcheck disable=SC2086
cc -O2 -o "$work/bare" bench/startup/bare_webview.c $webkit
# shellcheck disable=SC2086
cc -O2 -shared -fPIC -o "$work/timing_hook.so" bench/startup/timing_hook.c $webkit -ldl

isolate=""
if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then isolate="unshare --net"; fi

program_ready='.sidebar .tree-item.note
.dashboard-view, .note-view .cm-content'
bare_ready='#root > *'

# run <ready selectors> <HOME to copy, or ""> <program> [args]: appends "<load ms> <usable ms>" to stdout,
# or fails.
run() {
  ready=$1; from=$2; shift 2
  home=$(mktemp -d "$work/home.XXXX")
  if [ -n "$from" ]; then cp -a "$from/." "$home/"; fi
  times=$home/times
  start=$(date +%s%N)
  HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache XDG_CONFIG_HOME=$home/.config \
    MESA_SHADER_CACHE_DISABLE=true STARTUP_TIMES=$times STARTUP_READY=$ready \
    timeout 300 $isolate env LD_PRELOAD="$work/timing_hook.so" "$@" >"$home/log" 2>&1 || true
  load=$(awk '$1 == "load" { print $2 }' "$times" 2>/dev/null || true)
  usable=$(awk '$1 == "usable" { print $2 }' "$times" 2>/dev/null || true)
  if [ -z "$load" ] || [ -z "$usable" ]; then
    echo "no start-up times from $1:" >&2; tail -n 20 "$home/log" >&2; return 1
  fi
  echo "$(( (load - start) / 1000000 )) $(( (usable - start) / 1000000 ))"
}

median() { sort -n | sed -n "$(( (N + 1) / 2 ))p"; }

# The restart's HOME: the generated Markdown folder, imported and stored by one untimed start that ends
# (closing the window, as a user would) once the dashboard counts every note.
prepared=$work/prepared
mkdir -p "$prepared"
sh bench/realistic-workspace.sh "$NOTES" "$prepared/Documents/TolvarNotes" >/dev/null
HOME=$prepared XDG_DATA_HOME=$prepared/.local/share XDG_CACHE_HOME=$prepared/.cache XDG_CONFIG_HOME=$prepared/.config \
  MESA_SHADER_CACHE_DISABLE=true \
  STARTUP_PREPARE="Number(document.querySelector('.stat-tile.tone-accent .stat-tile-value')?.textContent) >= $NOTES" \
  timeout 600 $isolate env LD_PRELOAD="$work/timing_hook.so" "$bin" >"$work/prepare.log" 2>&1 ||
  { echo "the $NOTES-note workspace was not imported:" >&2; tail -n 20 "$work/prepare.log" >&2; exit 1; }

# The reference for the longest task: a restart of the empty workspace (its first start only seeded the
# welcome notes), in the same run.
empty=$work/empty
mkdir -p "$empty/Documents/TolvarNotes"
HOME=$empty XDG_DATA_HOME=$empty/.local/share XDG_CACHE_HOME=$empty/.cache XDG_CONFIG_HOME=$empty/.config \
  MESA_SHADER_CACHE_DISABLE=true STARTUP_PREPARE="Boolean(document.querySelector('.sidebar .tree-item.note'))" \
  timeout 600 $isolate env LD_PRELOAD="$work/timing_hook.so" "$bin" >"$work/prepare-empty.log" 2>&1 ||
  { echo "the empty workspace was not prepared:" >&2; tail -n 20 "$work/prepare-empty.log" >&2; exit 1; }

# measure <name> <HOME to copy, or "">: N alternating runs of the program and the bare window.
measure() {
  : > "$work/$1.app"; : > "$work/$1.bare"
  i=0
  while [ $i -lt "$N" ]; do
    run "$program_ready" "$2" "$bin" >> "$work/$1.app"
    run "$bare_ready" "" "$work/bare" "file://$dist/index.html" >> "$work/$1.bare"
    i=$((i + 1))
  done
}

# report <name> <title>: the medians, each beside the bare window's of the same runs.
report() {
  app_load=$(cut -d' ' -f1 "$work/$1.app" | median)
  app_usable=$(cut -d' ' -f2 "$work/$1.app" | median)
  bare_load=$(cut -d' ' -f1 "$work/$1.bare" | median)
  bare_usable=$(cut -d' ' -f2 "$work/$1.bare" | median)
  echo "$2:"
  awk -v a="$app_load" -v b="$bare_load" \
    'BEGIN { printf "  load finished: program %d ms, bare WebKitGTK %d ms, ratio %.2f (target <= 1.15)\n", a, b, a / b }'
  awk -v a="$app_usable" -v b="$bare_load" -v u="$bare_usable" \
    'BEGIN { printf "  usable window (sidebar rows and first view painted): program %d ms, bare WebKitGTK load finished %d ms, ratio %.2f (target <= 1.6); bare first render painted %d ms\n", a, b, a / b, u }'
}

# longest <HOME to copy> <file>: N restarts with bench/startup/longest_task_probe.js; writes "<before> <after>" (ms)
# per run to <file>.
longest() {
  : > "$2"
  i=0
  while [ $i -lt "$N" ]; do
    home=$(mktemp -d "$work/home.XXXX")
    cp -a "$1/." "$home/"
    HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache XDG_CONFIG_HOME=$home/.config \
      MESA_SHADER_CACHE_DISABLE=true STARTUP_TIMES=$home/times STARTUP_PROBE=$root/bench/startup/longest_task_probe.js \
      STARTUP_PROBE_ARGS=$(node -e 'console.log(JSON.stringify({ selectors: process.argv[1], afterMs: 3000 }))' "$program_ready") \
      timeout 300 $isolate env LD_PRELOAD="$work/timing_hook.so" "$bin" >"$home/log" 2>&1 || true
    sed -n 's/^probe //p' "$home/times" | node -e 'const r = JSON.parse(require("fs").readFileSync(0, "utf8")); console.log(Math.round(r.beforeMs), Math.round(r.afterMs))' >> "$2"
    rm -rf "$home"
    i=$((i + 1))
  done
}

measure first ""
measure restart "$prepared"
longest "$prepared" "$work/longest"
longest "$empty" "$work/longest-empty"
echo "start-up of build/tolvar-notes (release), median of $N each; load average $(cut -d' ' -f1-3 /proc/loadavg)"
report first "first run (fresh HOME each run)"
report restart "restart with $NOTES realistic notes (imported and stored at an untimed first start)"
awk -v b="$(cut -d' ' -f1 "$work/longest" | median)" -v a="$(cut -d' ' -f2 "$work/longest" | median)" -v n="$NOTES" \
  -v eb="$(cut -d' ' -f1 "$work/longest-empty" | median)" -v ea="$(cut -d' ' -f2 "$work/longest-empty" | median)" \
  'BEGIN { printf "longest main-thread task at a restart with %d notes: %d ms until the usable window, %d ms in the 3 s after it (target <= 100 ms); empty workspace in the same run: %d ms and %d ms, ratio %.2f\n", n, b, a, eb, ea, (ea > 0 ? a / ea : 0) }'
size=$(stat -c %s "$bin")
awk -v s="$size" 'BEGIN { printf "release program size: %.2f MB (%d bytes, target <= 10 MB)\n", s / 1048576, s }'
