#!/bin/sh
# Heap kept per round (over the second half of the rounds) by the note view (open, type three letters, open
# another), the graph view (open, leave) and the sidebar search (type, clear), in Chromium over the sources,
# after a forced collection, beside the same rounds of a click on an empty page. VIEW_HEAP_ROUNDS (200),
# VIEW_HEAP_LOOPS (note,graph,search), VIEW_HEAP_SNAPSHOT_DIR.
set -e
cd "$(dirname "$0")/../packages/app"
exec node bench/view-heap-bench.mjs
