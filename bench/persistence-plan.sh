#!/bin/sh
# The workspace persistence's plan: the cost of one step for an edit while 100 to 50,000 writes are still
# under way (a storage that stopped answering), beside a one-character edit of a Y.Text in the same run.
set -e
cd "$(dirname "$0")/../packages/app"
exec node bench/run.mjs bench/persistencePlan.bench.ts
