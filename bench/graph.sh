#!/bin/sh
# Graph view in Chromium at 100, 1,000, 4,000, 5,000 and 10,000 uniform notes and at 1,000 and 4,000 realistic
# notes (each beside the uniform figure of its count): first drawing, frames while the layout
# runs, a record change that touches no link; each as a ratio to 100 notes in the same run. Beside each
# realistic first drawing, the link index's first build over the same workspace, alone in its own page.
set -e
cd "$(dirname "$0")/../packages/app"
exec node bench/graph-bench.mjs
