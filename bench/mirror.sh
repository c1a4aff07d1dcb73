#!/bin/sh
# Markdown mirror: first pass and quiet pass at 1,000 and 5,000 notes, time and file-system calls, on the
# in-memory disk; then, when TOLVAR_BIN names the test build (make native-test), through the desktop host
# (under xvfb-run when there is no display): first import, quiet passes and first export at 100 (the
# reference), 1,000 and 10,000, with the longest main-thread task during each import beside typing at rest;
# 1,000 files rewritten outside at once while a text is typed in the app (time to be in the notes, time for
# the typed text to reach its file, beside one edit alone; target ≤ 10 s on a quiet machine); one 50 MB file
# coming in while a note is typed into (longest main-thread task beside typing at rest; target ≤ 100 ms).
# MIRROR_HOST_SIZES (empty: the long file alone), MIRROR_HOST_BULK, MIRROR_HOST_LONG_MB (0: none),
# MIRROR_HOST_RUNS.
set -e
cd "$(dirname "$0")/../packages/app"
node --input-type=module -e '
import { createServer } from "vite";
const server = await createServer({
  configFile: "vite.config.ts", server: { middlewareMode: true, hmr: false, ws: false },
  appType: "custom", logLevel: "error",
});
try { await server.ssrLoadModule(process.cwd() + "/bench/mirror.bench.ts"); } finally { await server.close(); }
'
if [ -z "$DISPLAY" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" node bench/mirror-host.mjs
fi
exec node bench/mirror-host.mjs
