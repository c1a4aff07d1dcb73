#!/usr/bin/env bash
# The real program on a fresh profile whose data folder cannot be written: it opens no main window, shows
# the reason in a dialog and on the error stream, in French, and ends with status 101 once the dialog is
# closed. Root writes through permissions, so there the folder is made read-only by a read-only mount in
# a mount namespace of the program's own.
# Usage: read_only_profile.sh PROGRAM   (on a display of its own: it starts a window manager there)
set -uo pipefail
BIN=$(readlink -f "$1")
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then echo "ok   - $1"; else echo "FAIL - $1"; failures=$((failures + 1)); fi
}
poll() {  # poll SECONDS COMMAND...: true as soon as the command succeeds
  local end=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -ge $end ] && return 1; sleep 0.1; done
}

openbox --sm-disable >/dev/null 2>&1 & pids+=($!)
sleep 0.5
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_CACHE_HOME="$work/home/.cache" SHELL_SINGLE_INSTANCE_TEST_SUFFIX="read-only-$$"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
if [ "$(id -u)" = 0 ]; then
  unshare -m true 2>/dev/null || { echo "no mount namespace for root here: skipped"; exit 77; }
  unshare -m sh -c 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$1"' "$XDG_DATA_HOME" "$BIN" \
    >"$work/log" 2>&1 &
else
  chmod a-w "$XDG_DATA_HOME"
  "$BIN" >"$work/log" 2>&1 &
fi
app=$!; pids+=($app)
running() { kill -0 "$app" 2>/dev/null; }
# The program's windows: the child of unshare's shell is the program itself (exec).
windows() { xdotool search --onlyvisible --pid "$app" 2>/dev/null; }
has_window() { [ -n "$(windows)" ]; }
check "a window appears" poll 60 has_window
win=$(windows | head -1)
check "it is a dialog" eval 'xprop -id "$win" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG'
check "and the only window" test "$(windows | wc -l)" = 1
check "the error stream gives the reason in French" grep -q "Impossible de créer le dossier où sont enregistrées les notes" "$work/log"
check "naming the folder" grep -q "$XDG_DATA_HOME/" "$work/log"
close_dialog() {
  xdotool windowactivate --sync "$win" >/dev/null 2>&1
  xdotool key Escape
  sleep 0.5
  ! running
}
check "closing the dialog ends the program" poll 30 close_dialog
if running; then kill -KILL "$app"; fi
wait "$app"; status=$?
check "with status 101" test "$status" = 101
[ $failures -ne 0 ] && { echo "--- program"; cat "$work/log"; }
exit $((failures > 0))
