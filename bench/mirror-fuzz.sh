#!/bin/sh
# Markdown mirror under interference in the real desktop window: a seeded run of app and outside changes
# while passes run, printing how many written texts were lost (0 expected), whether the folder and the
# workspace agree at the end, and whether passes kept completing to the last step. Needs TOLVAR_BIN (the
# test build, make native-test); runs under xvfb-run when there is no display. MIRROR_FUZZ_SEED (one seed)
# or MIRROR_FUZZ_SEEDS (several, e.g. "1 2 3 4 5 6 7 8", one window each), MIRROR_FUZZ_STEPS.
set -e
cd "$(dirname "$0")/../packages/app"
if [ -z "$DISPLAY" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" sh "../../bench/mirror-fuzz.sh" "$@"
fi
for seed in ${MIRROR_FUZZ_SEEDS:-${MIRROR_FUZZ_SEED:-1}}; do
  MIRROR_FUZZ_SEED=$seed node bench/mirror-window-fuzz.mjs
done
