#!/usr/bin/env bash
# The real program under a window manager: a later launch hands over, ends
# with status 0 and opens no window; the running window comes forward when it
# is shown, and stays minimized when it is minimized.
# Usage: later_launch.sh PROGRAM   (on a display of its own: it starts a
# window manager there)
set -uo pipefail
BIN=$(readlink -f "$1")

export SHELL_SINGLE_INSTANCE_TEST_SUFFIX="later-launch-$$-$RANDOM"
. "$(dirname "$0")/../../../../shell/plugins/single_instance/tests/window_checks.sh"
# A home of its own: the program must never open the caller's workspace or write into their notes folder.
caller_home=$HOME
touch "$work/start"
private_profile "$work/home"

openbox --sm-disable >/dev/null 2>&1 & pids+=($!)
sleep 0.5
printf '# Note\n' >"$work/note.md"

"$BIN" >"$work/first.log" 2>&1 & app=$!; pids+=($app)
main_window() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -1; }
has_main_window() { [ -n "$(main_window)" ]; }
poll 30 has_main_window || { echo "FAIL - the first launch shows no window"; cat "$work/first.log"; exit 1; }
win=$(main_window)
visible_windows() { xdotool search --onlyvisible --name '' 2>/dev/null | sort -u | wc -l; }
active_is_main() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$win" ]; }
minimized() { xprop -id "$win" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN; }
later_launch() {  # later_launch ARGS...: runs one, prints its status
  (cd "$work" && timeout 20 "$BIN" "$@" >>"$work/later.log" 2>&1); echo $?
}

before=$(visible_windows)
check "a later launch ends with status 0" test "$(later_launch note.md)" = 0
check "a later launch without a file ends with status 0" test "$(later_launch)" = 0
check "the first instance is still running" kill -0 "$app"
sleep 0.5
check "no new window appeared" test "$(visible_windows)" = "$before"

# Shown but behind another window: it comes to the front.
xmessage -geometry 400x300+0+0 "devant" & pids+=($!)
other_shown() { [ "$(xdotool getactivewindow 2>/dev/null)" != "$win" ] && xdotool search --onlyvisible --class xmessage >/dev/null; }
check "another window took the front" poll 10 other_shown
later_launch >/dev/null
check "a shown window behind another becomes active" poll 10 active_is_main

# Minimized: it stays minimized.
xdotool windowminimize "$win"
check "the window was minimized" poll 10 minimized
later_launch note.md >/dev/null
sleep 1
check "a minimized window stays minimized" minimized
check "a minimized window is not made active" eval '! active_is_main'

caller_touched() {  # a file of the caller's profile or notes folder changed since the start
  find "$caller_home/.local/share/io.tolvar.notes" "$caller_home/Documents/TolvarNotes" -newer "$work/start" \
    2>/dev/null | head -1
}
check "the caller's own profile and notes are left alone" test -z "$(caller_touched)"

if [ $failures -ne 0 ]; then
  echo "--- first launch"; cat "$work/first.log"; echo "--- later launches"; cat "$work/later.log" 2>/dev/null
fi
exit $((failures > 0))
