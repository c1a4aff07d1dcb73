#!/usr/bin/env bash
# The real program, twice on one profile, each copy with a single-instance socket and a runtime folder of
# its own, as two display sessions or sandboxes would be: the second copy cannot hand over, so it shows
# a dialog, opens no window and starts no page of its own, and ends with status 101; the first goes on
# alone, and once it is gone a new copy opens the profile.
# Usage: two_copies.sh PROGRAM   (on a display of its own: it starts a window manager there)
set -uo pipefail
BIN=$(readlink -f "$1")

. "$(dirname "$0")/window_checks.sh"

openbox --sm-disable >/dev/null 2>&1 & pids+=($!)
sleep 0.5

# One profile: the same home and data folders for every copy.
private_profile "$work/home"
mkdir -p "$work/run-a" "$work/run-b" "$work/run-c"
chmod 700 "$work"/run-*
copy() {  # copy NAME: starts one copy with a socket and runtime folder of its own; sets $pid
  XDG_RUNTIME_DIR="$work/run-$1" SHELL_SINGLE_INSTANCE_TEST_SUFFIX="two-copies-$1-$$" "$BIN" >"$work/$1.log" 2>&1 &
  pid=$!; pids+=($pid)
}
windows_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null; }
has_window() { [ -n "$(windows_of "$1")" ]; }
is_dialog() { xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG; }
page_processes() { pgrep -P "$1" -f WebKitWebProcess | wc -l; }
running() { kill -0 "$1" 2>/dev/null; }

copy a; first=$pid
poll 60 has_window "$first" || { echo "FAIL - the first copy shows no window"; cat "$work/a.log"; exit 1; }
check "the first copy's window is its main window" eval '! is_dialog "$(windows_of "$first" | head -1)"'

copy b; second=$pid
check "the second copy shows a window" poll 60 has_window "$second"
win=$(windows_of "$second" | head -1)
check "that window is a dialog" is_dialog "$win"
check "it is the second copy's only window" test "$(windows_of "$second" | wc -l)" = 1
check "the second copy started no page" test "$(page_processes "$second")" = 0
check "the error stream says why, in French" grep -q "est déjà ouvert sur ce profil" "$work/b.log"
# Its close button, as the user would: a key press once the dialog has the focus.
close_dialog() {
  xdotool windowactivate --sync "$win" >/dev/null 2>&1
  xdotool key Escape
  sleep 0.5
  ! running "$second"
}
check "closing the dialog ends the second copy" poll 30 close_dialog
if running "$second"; then kill -KILL "$second"; fi
wait "$second"; status=$?
check "with status 101" test "$status" = 101
check "the first copy still runs" running "$first"

# Its holder gone, the profile is free again.
kill -TERM "$first"
check "the first copy ends" poll 60 eval '! running "$first"'
copy c; third=$pid
check "a new copy then opens its window" poll 60 has_window "$third"
check "which is no dialog" eval '! is_dialog "$(windows_of "$third" | head -1)"'

if [ $failures -ne 0 ]; then
  for f in a b c; do echo "--- copy $f"; cat "$work/$f.log" 2>/dev/null; done
fi
exit $((failures > 0))
