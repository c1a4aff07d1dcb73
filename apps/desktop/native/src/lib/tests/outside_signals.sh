#!/usr/bin/env bash
# The real program, sent SIGUSR1 or SIGUSR2 from outside once its window is up: it takes the orderly way
# out, as for SIGTERM, and ends with status 0, neither crashing nor ending at once by the signal.
# Usage: outside_signals.sh PROGRAM   (on a display of its own)
set -uo pipefail
BIN=$(readlink -f "$1")
. "$(dirname "$0")/../../shell/plugins/single_instance/tests/window_checks.sh"
app=
running() { kill -0 "$app" 2>/dev/null; }
has_window() { [ -n "$(xdotool search --onlyvisible --pid "$app" 2>/dev/null)" ]; }

for sig in USR1 USR2; do
  private_profile "$work/home-$sig"
  SHELL_SINGLE_INSTANCE_TEST_SUFFIX="signals-$sig-$$" "$BIN" >"$work/$sig.log" 2>&1 &
  app=$!; pids+=($app)
  if ! poll 60 has_window; then
    echo "FAIL - SIG$sig: the program shows no window"; failures=$((failures + 1)); continue
  fi
  kill -"$sig" "$app"
  check "SIG$sig ends the program" poll 60 eval '! running'
  running && kill -KILL "$app"
  wait "$app"; status=$?
  app=
  check "SIG$sig: by the orderly way out, with status 0 (got $status)" test "$status" = 0
  check "SIG$sig: no fatal signal on the error stream" eval '! grep -q "fatal signal" "$work/$sig.log"'
done
[ $failures -ne 0 ] && for sig in USR1 USR2; do echo "--- SIG$sig"; cat "$work/$sig.log"; done
exit $((failures > 0))
