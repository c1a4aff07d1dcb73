#!/usr/bin/env bash
# The real program on a fresh profile whose data folder cannot be written: it opens no main window, shows
# the reason in a dialog and on the error stream, in French, and ends with status 101 once the dialog is
# closed. Root writes through permissions, so there the folder is made read-only by a read-only mount in
# a mount namespace of the program's own.
# Usage: read_only_profile.sh PROGRAM   (on a display of its own: it starts a window manager there)
set -uo pipefail
BIN=$(readlink -f "$1")
. "$(dirname "$0")/../../shell/plugins/single_instance/tests/window_checks.sh"

openbox --sm-disable >/dev/null 2>&1 & pids+=($!)
sleep 0.5
private_profile "$work/home"
export SHELL_SINGLE_INSTANCE_TEST_SUFFIX="read-only-$$"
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
