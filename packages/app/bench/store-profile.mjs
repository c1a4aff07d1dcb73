// CPU profile of one workspace load at 10,000 notes: self time by function, to see where loading goes.
// The seeded database is kept in a Chromium profile directory between runs (STORE_PROFILE_DIR).
import { join, resolve } from "node:path";
import { existsSync } from "node:fs";
import { chromium } from "playwright-core";
import { createServer } from "vite";

const appDir = resolve(import.meta.dirname, "..");
const n = Number(process.env.STORE_PROFILE_NOTES ?? 10000);
const dir = process.env.STORE_PROFILE_DIR ?? `/tmp/tolvar-store-profile-${n}`;
const fresh = !existsSync(dir);

const vite = await createServer({ root: appDir, configFile: join(appDir, "vite.config.ts"), server: { port: Number(process.env.STORE_PROFILE_PORT ?? 5299), strictPort: true, host: "127.0.0.1", hmr: false }, logLevel: "error" });
await vite.listen();
const url = `http://127.0.0.1:${vite.httpServer.address().port}/bench/store.html`;
const context = await chromium.launchPersistentContext(dir, {
  executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
  headless: true,
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--no-first-run"],
});
const ready = (page) => page.waitForFunction(() => window.ready === true, null, { timeout: 120_000 });
try {
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto(url);
  await ready(page);
  if (fresh) {
    for (let s = 0; s < 10; s++) {
      if (s > 0) { await page.reload(); await ready(page); }
      await page.evaluate(([from, count, revisits]) => window.bench.session(from, count, revisits), [(s * n) / 10, n / 10, Math.min(300, n / 10)]);
    }
    await page.reload(); await ready(page);
    await page.evaluate(() => window.bench.session(0, 0, 60));
  }
  const cdp = await context.newCDPSession(page);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
  await page.reload({ waitUntil: "commit" });
  await cdp.send("Profiler.start");
  await ready(page);
  const { profile } = await cdp.send("Profiler.stop");
  const loaded = await page.evaluate(() => window.bench.measure());
  console.log(`loaded ${loaded.loadedMs.toFixed(0)} ms (db ${loaded.dbMs.toFixed(0)} ms), ${loaded.records} records ${(loaded.bytes / 1e6).toFixed(1)} MB`);
  const byId = new Map(profile.nodes.map((nd) => [nd.id, nd]));
  const self = new Map();
  const dt = profile.timeDeltas;
  for (let i = 0; i < profile.samples.length; i++) {
    const nd = byId.get(profile.samples[i]);
    const cf = nd.callFrame;
    const key = `${cf.functionName || "(anon)"} ${cf.url.split("/").slice(-2).join("/")}:${cf.lineNumber}`;
    self.set(key, (self.get(key) ?? 0) + (dt[i] ?? 0) / 1000);
  }
  const rows = [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, Number(process.env.TOP ?? 30));
  for (const [k, v] of rows) console.log(`${v.toFixed(1).padStart(8)} ms  ${k}`);
} finally {
  await context.close();
  await vite.close();
}
