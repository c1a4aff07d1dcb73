#!/usr/bin/env bash
# Runs a command on an X display of its own: Xvfb picks a free number itself
# (-displayfd), so suites started side by side never race for one.
set -uo pipefail
out=$(mktemp)
Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp >"$out" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -f "$out"' EXIT
for _ in $(seq 200); do [ -s "$out" ] && break; sleep 0.05; done
[ -s "$out" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -1 "$out")"
unset WAYLAND_DISPLAY
"$@"
