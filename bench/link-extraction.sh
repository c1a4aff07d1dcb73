#!/bin/sh
# Wiki links and tags of a realistic 4,000-note workspace: the scanner-based code removal against the
# pattern-based one, medians of alternating rounds, with the ratio and the load average.
set -e
cd "$(dirname "$0")/../packages/app"
exec node --max-old-space-size=4096 bench/run.mjs bench/linkExtraction.bench.ts
