// What every browser benchmark starts with: a Vite dev server over the sources and Debian's Chromium,
// started the way this machine's closed network needs.
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";
import { createServer } from "vite";

const appDir = resolve(import.meta.dirname, "..");

/** Serves the app's sources and opens Chromium; `page` is the bench page's path, e.g. "bench/editor.html". */
export async function startBenchPage(page) {
  const vite = await createServer({
    root: appDir,
    configFile: join(appDir, "vite.config.ts"),
    server: { port: 0, host: "127.0.0.1", hmr: false },
    logLevel: "error",
  });
  await vite.listen();
  const url = `http://127.0.0.1:${vite.httpServer.address().port}/${page}`;
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--no-first-run"],
  });
  return {
    url,
    browser,
    async close() {
      await browser.close();
      await vite.close();
    },
  };
}
