#!/bin/sh
# Block model, slash menu and link/tag completion costs: the block model at 10 KB, 100 KB and 1 MB,
# the slash source per keystroke, the link and tag lists at 1,000 and 10,000 notes.
set -e
cd "$(dirname "$0")/../packages/app"
exec node --max-old-space-size=4096 bench/run.mjs bench/editorBlocks.bench.ts
