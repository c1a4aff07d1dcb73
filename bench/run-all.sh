#!/bin/sh
# Runs every benchmark script in this folder, one after the other.
set -e
dir="$(cd "$(dirname "$0")" && pwd)"
for script in "$dir"/*.sh; do
  case "$(basename "$script")" in run-all.sh|realistic-workspace.sh) continue ;; esac
  echo "== $(basename "$script" .sh)"
  sh "$script"
done
