#!/bin/sh
# The note editor against a bare CodeMirror editor (Markdown language only) in one Chromium page:
# key to next paint and each key's own work for typing and Enter at 100 KB and 1 MB and in a 20,000-line
# code block ("```js" and a plain fence), in a 1 MB and a 5 MB single-block note (a pasted log) and in a
# 1 MB realistic note while another replica edits them, and the end of a 1 MB note drawn after scrolling
# there; each figure beside its reference, with p50/p95, ratio and load average.
set -e
cd "$(dirname "$0")/../packages/app"
exec node bench/editor-vs-bare.mjs
