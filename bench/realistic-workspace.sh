#!/bin/sh
# Writes a generated realistic workspace as Markdown files: bench/realistic-workspace.sh COUNT DIR [SEED].
# Not a benchmark itself (run-all.sh skips it): the figures of the other benches come from the same generator.
set -e
[ $# -ge 2 ] || { echo "usage: $0 COUNT DIR [SEED]" >&2; exit 2; }
dir="$(mkdir -p "$2" && cd "$2" && pwd)"
cd "$(dirname "$0")/../packages/app"
COUNT="$1" DIR="$dir" SEED="${3:-11}" node --input-type=module -e '
import { createServer } from "vite";
const server = await createServer({
  configFile: "vite.config.ts", server: { middlewareMode: true, hmr: false, ws: false },
  appType: "custom", logLevel: "error",
});
try {
  const { writeRealisticFiles } = await server.ssrLoadModule(process.cwd() + "/bench/realisticFiles.ts");
  const s = writeRealisticFiles(process.env.DIR, Number(process.env.COUNT), { seed: Number(process.env.SEED) });
  const kb = (n) => (n / 1024).toFixed(1) + " KB";
  console.log(`${s.notes} notes, ${(s.bytes / 1048576).toFixed(1)} MB: p10 ${kb(s.p10)}, p50 ${kb(s.p50)}, p90 ${kb(s.p90)}, p99 ${kb(s.p99)}, max ${kb(s.max)}`);
} finally { await server.close(); }
'
