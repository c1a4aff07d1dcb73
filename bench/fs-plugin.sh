#!/bin/sh
# File-system plug-in: cost of each command on a folder of 1,000 notes (release build from `make build`).
set -eu
cd "$(dirname "$0")/.."
bin=$(find build/native -name shell_fs_bench -type f -perm -u+x | head -n 1)
[ -n "$bin" ] || { echo "shell_fs_bench introuvable : lancez d'abord make build" >&2; exit 1; }
"$bin"
