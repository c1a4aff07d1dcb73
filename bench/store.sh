#!/bin/sh
# Workspace store figures in Chromium (load time, listNotes, title search) at 1k and 10k uniform notes, and at
# 1k and 4k generated realistic notes beside them.
set -e
cd "$(dirname "$0")/../packages/app"
exec node bench/store-bench.mjs
