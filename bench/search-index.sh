#!/bin/sh
# First search index in Chromium at 1,000 and 10,000 notes: time to the first answer, long main-thread
# tasks meanwhile, and the same index built at once on the page's thread as the same-run reference.
set -e
cd "$(dirname "$0")/../packages/app"
exec node bench/search-index-bench.mjs
