#!/bin/sh
# The search index's memory in the program's own engine (JavaScriptCore's `jsc` shell, from
# libjavascriptcoregtk-4.0-bin: the same engine release as the program's WebKitGTK): live heap, heap held and
# anonymous memory after a build over 1,000 and 4,000 generated realistic notes, beside plain MiniSearch's over
# the same notes in the same run, and what each part of the index holds. SEARCH_HEAP_SIZES.
set -e
command -v jsc > /dev/null || { echo "jsc is missing (tools/install-deps.sh installs libjavascriptcoregtk-4.0-bin)" >&2; exit 1; }
cd "$(dirname "$0")/../packages/app"
exec node bench/search-heap-bench.mjs
