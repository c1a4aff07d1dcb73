#!/bin/sh
# The note editor against a bare CodeMirror editor (Markdown language only) in one Chromium page:
# key to next paint and each key's own work for typing and Enter at 100 KB and 1 MB and in a 20,000-line
# code block ("```js" and a plain fence), and the end of a 1 MB note drawn after scrolling there; each
# figure beside its reference, with ratio and load average.
set -e
cd "$(dirname "$0")/../packages/app"
exec node bench/editor-vs-bare.mjs
