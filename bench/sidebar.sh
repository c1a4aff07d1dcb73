#!/bin/sh
# Notes sidebar figures in Chromium at 100, 5,000 and 10,000 notes, the larger sizes as ratios to 100 notes; then
# 1,000 and 4,000 generated realistic notes, each as a ratio to uniform notes of the same count.
set -e
cd "$(dirname "$0")/../packages/app"
exec node bench/sidebar-bench.mjs
