// Where the time of a keystroke goes at a 1 MB note: a CPU profile of the bench's keystroke
// loop in Chromium, printed as the functions with the most self and total time.
import { startBenchPage } from "./bench-page.mjs";

const bytes = Number(process.env.EDITOR_PROFILE_BYTES ?? 1_000_000);
const rounds = Number(process.env.EDITOR_PROFILE_ROUNDS ?? 100);
const { url, browser, close } = await startBenchPage("bench/editor.html");
try {
  const page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
  await page.goto(url);
  await page.waitForFunction(() => window.ready === true, null, { timeout: 120_000 });
  await page.evaluate(() => window.bench.measure(10000, 30));
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
  await cdp.send("Profiler.start");
  const r = await page.evaluate(([b, k]) => window.bench.measure(b, k), [bytes, rounds]);
  const { profile } = await cdp.send("Profiler.stop");
  console.log(JSON.stringify(r));
  if (process.env.EDITOR_PROFILE_OUT) (await import("node:fs")).writeFileSync(process.env.EDITOR_PROFILE_OUT, JSON.stringify(profile));
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children ?? []) parent.set(c, n.id);
  const dt = new Map();
  profile.samples.forEach((id, i) => dt.set(id, (dt.get(id) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000));
  const label = (n) => `${n.callFrame.functionName || "(anon)"} ${n.callFrame.url.split("/").pop()}:${n.callFrame.lineNumber + 1}`;
  const self = new Map();
  const total = new Map();
  for (const [id, ms] of dt) {
    const n = byId.get(id);
    self.set(label(n), (self.get(label(n)) ?? 0) + ms);
    const seen = new Set();
    for (let cur = id; cur !== undefined; cur = parent.get(cur)) {
      const l = label(byId.get(cur));
      if (seen.has(l)) continue;
      seen.add(l);
      total.set(l, (total.get(l) ?? 0) + ms);
    }
  }
  // The call tree under the view's update, a few levels deep, by total time.
  const totalOf = new Map();
  const sum = (n) => {
    let t = dt.get(n.id) ?? 0;
    for (const c of n.children ?? []) t += sum(byId.get(c));
    totalOf.set(n.id, t);
    return t;
  };
  sum(byId.get(profile.nodes[0].id));
  const merged = (ids) => {
    const m = new Map();
    for (const id of ids) for (const c of byId.get(id).children ?? []) {
      const l = label(byId.get(c));
      const e = m.get(l) ?? { ms: 0, ids: [] };
      e.ms += totalOf.get(c);
      e.ids.push(c);
      m.set(l, e);
    }
    return [...m].sort((a, b) => b[1].ms - a[1].ms);
  };
  const show = (ids, depth, indent) => {
    for (const [l, e] of merged(ids)) {
      if (e.ms < 40) break;
      console.log(`${e.ms.toFixed(0).padStart(7)} ${indent}${l}`);
      if (depth > 0) show(e.ids, depth - 1, indent + "  ");
    }
  };
  const roots = profile.nodes.filter((n) => n.callFrame.functionName === "dispatch" && !(byId.get(parent.get(n.id))?.callFrame.functionName === "dispatch")).map((n) => n.id);
  console.log("--- under dispatch");
  show(roots, Number(process.env.EDITOR_PROFILE_DEPTH ?? 7), "");
  const top = (m, k) => [...m].sort((a, b) => b[1] - a[1]).slice(0, k);
  console.log("--- self (ms)");
  for (const [l, ms] of top(self, 35)) console.log(ms.toFixed(1).padStart(9), l);
  console.log("--- total (ms)");
  for (const [l, ms] of top(total, 60)) console.log(ms.toFixed(1).padStart(9), l);
} finally {
  await close();
}
