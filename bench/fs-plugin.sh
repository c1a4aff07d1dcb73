#!/bin/sh
# File-system plug-in: cost of each command on a folder of 1,000 notes, each beside the same disk work done
# with plain path-based system calls in the same run, their ratio and the load average (release build from
# `make build`; the test build from `make native-test` when there is none).
set -eu
cd "$(dirname "$0")/.."
bin=$(find build/native build/native-test -name shell_fs_bench -type f -perm -u+x 2>/dev/null | head -n 1)
[ -n "$bin" ] || { echo "shell_fs_bench introuvable : lancez d'abord make build" >&2; exit 1; }
echo "$bin"
"$bin"
