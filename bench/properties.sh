#!/bin/sh
# Properties panel cost per keystroke in the editor for a note with a link list, at 1,000 and 10,000 notes,
# beside the same list holding plain words.
set -e
cd "$(dirname "$0")/../packages/app"
exec node --max-old-space-size=4096 bench/run.mjs bench/properties.bench.ts
