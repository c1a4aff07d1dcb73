// Runs a TypeScript benchmark through a Vite server-side module loader, so it loads the app's
// sources exactly as the page does (style-sheet imports included).
import { createServer } from "vite";
import { resolve } from "node:path";

const file = process.argv[2];
if (!file) {
  console.error("usage: node bench/run.mjs <file.bench.ts>");
  process.exit(2);
}
const server = await createServer({
  configFile: resolve(import.meta.dirname, "../vite.config.ts"),
  root: resolve(import.meta.dirname, ".."),
  server: { middlewareMode: true, hmr: false, ws: false },
  appType: "custom",
  logLevel: "error",
});
try {
  await server.ssrLoadModule(resolve(file));
} finally {
  await server.close();
}
