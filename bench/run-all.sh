#!/bin/sh
# Runs every benchmark script in this folder, one after the other.
set -e
dir="$(cd "$(dirname "$0")" && pwd)"
for script in "$dir"/*.sh; do
  [ "$(basename "$script")" = "run-all.sh" ] && continue
  echo "== $(basename "$script" .sh)"
  sh "$script"
done
