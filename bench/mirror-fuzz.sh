#!/bin/sh
# Markdown mirror under interference in the real desktop window: a seeded run of app and outside changes
# while passes run, printing how many written texts were lost (0 expected). Needs TOLVAR_BIN (the test
# build, make native-test); runs under xvfb-run when there is no display. MIRROR_FUZZ_SEED, MIRROR_FUZZ_STEPS.
set -e
cd "$(dirname "$0")/../packages/app"
if [ -z "$DISPLAY" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" node bench/mirror-window-fuzz.mjs
fi
exec node bench/mirror-window-fuzz.mjs
