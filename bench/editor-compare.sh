#!/bin/sh
# The live-preview editor against a bare CodeMirror editor with the Markdown language alone, same text,
# same page, alternately: end of a 1 MB note decorated, typing in a 20,000-line code block, keystroke and
# Enter at 100 KB and 1 MB (p50 and p95 to the next frame), each as a ratio to the bare editor.
set -e
cd "$(dirname "$0")/../packages/app"
exec node bench/editor-compare-bench.mjs
