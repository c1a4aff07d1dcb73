#!/bin/sh
# Live-preview editor figures in Chromium: keystroke and cursor-move p95 at 10 KB, 100 KB and 1 MB notes.
set -e
cd "$(dirname "$0")/../packages/app"
exec node bench/editor-bench.mjs
