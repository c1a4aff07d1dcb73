#!/bin/sh
# Start-up: time from launch to the page's load-finished, the program (test build, which can end itself at
# load) against a bare WebKitGTK window loading the same index.html from packages/app/dist, alternating,
# median of N runs each, each run in a fresh HOME; then the release program's size.
# Targets: ratio <= 1.15, program <= 10 MB.
set -eu
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1920x1080x24" sh "$0" "$@"; fi
cd "$(dirname "$0")/.."
root=$(pwd)
bin=${TOLVAR_BIN:-$root/build/native-test/tolvar-notes}
release=$root/build/tolvar-notes
dist=$root/packages/app/dist
N=${N:-7}
[ -x "$bin" ] || { echo "programme de test introuvable : make native-test" >&2; exit 1; }
[ -f "$dist/index.html" ] || { echo "$dist/index.html manquant : npm run build" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/bare" bench/startup/bare_webview.c $(pkg-config --cflags --libs webkit2gtk-4.1)

run() {  # prints milliseconds
  home=$(mktemp -d "$work/home.XXXX")
  start=$(date +%s%N)
  HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache MESA_SHADER_CACHE_DISABLE=true \
    TOLVAR_EXIT_ON_LOAD=1 SHELL_SINGLE_INSTANCE_TEST_SUFFIX=-bench-$$ timeout 60 "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

measure() {
  : > "$work/app.txt"; : > "$work/bare.txt"
  i=0
  while [ $i -lt "$N" ]; do
    run "$bin" >> "$work/app.txt"
    run "$work/bare" "file://$dist/index.html" >> "$work/bare.txt"
    i=$((i + 1))
  done
  app=$(sort -n "$work/app.txt" | sed -n "$(( (N + 1) / 2 ))p")
  bare=$(sort -n "$work/bare.txt" | sed -n "$(( (N + 1) / 2 ))p")
  echo "start-up to load-finished (median of $N): program ${app} ms, bare WebKitGTK ${bare} ms"
  awk -v a="$app" -v b="$bare" 'BEGIN { printf "ratio program / bare: %.2f (target <= 1.15)\n", a / b }'
}

measure
if [ -f "$release" ]; then
  size=$(stat -c %s "$release")
  awk -v s="$size" 'BEGIN { printf "release program size: %.2f MB (%d bytes, target <= 10 MB)\n", s / 1048576, s }'
else
  echo "release program size: build/tolvar-notes missing (make build)"
fi
