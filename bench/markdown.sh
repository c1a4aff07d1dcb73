#!/bin/sh
# Markdown rendering and search figures: renderMarkdown against plain markdown-it, search
# per-keystroke latency, index build and tag-tree time at 1,000 and 10,000 notes.
set -e
cd "$(dirname "$0")/../packages/app"
exec node --max-old-space-size=4096 bench/run.mjs bench/markdown.bench.ts
