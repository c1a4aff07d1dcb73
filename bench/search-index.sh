#!/bin/sh
# First search index in Chromium at 1,000 and 10,000 notes: time to the first answer (words shared between
# the workers the page's cores allow, and in one worker), long main-thread tasks meanwhile, and as same-run
# references the same notes indexed at once on the page's thread by our index and by plain MiniSearch.
# Uniform notes at 1,000 and 10,000, then generated realistic workspaces at 1,000 and 4,000.
set -e
cd "$(dirname "$0")/../packages/app"
exec node bench/search-index-bench.mjs
