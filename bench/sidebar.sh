#!/bin/sh
# Notes sidebar render figures in Chromium at 1k and 5k notes.
set -e
cd "$(dirname "$0")/../packages/app"
exec node bench/sidebar-bench.mjs
