#!/bin/sh
# Markdown mirror: first pass and quiet pass at 1,000 and 5,000 notes, time and file-system calls, on the
# in-memory disk; then, when TOLVAR_BIN names the test build (make native-test), through the desktop host
# (under xvfb-run when there is no display).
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
node bench/mirror-host.mjs
