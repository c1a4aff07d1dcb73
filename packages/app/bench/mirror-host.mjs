// Mirror passes through the real desktop host (the test build, driven by WebKitWebDriver), HOME in a temp
// folder: the first pass over a folder of N note files (it imports them all), then quiet passes. Times come
// from the page's own clock: a quiet pass is timed from a focus request, less its 200 ms delay, to the end of
// the pass on the page's timeline. File-system calls are counted as the page sends them to the host.
import { spawn } from "node:child_process";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { createServer } from "node:net";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";

const bin = process.env.TOLVAR_BIN;
if (!bin) {
  console.log("mirror through the host: TOLVAR_BIN not set (make native-test), skipped");
  process.exit(0);
}

const freePort = () =>
  new Promise((ok) => {
    const s = createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => ok(port));
    });
  });
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));
const load = () => `load ${loadavg().map((l) => l.toFixed(2)).join(" ")}`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const runs = Number(process.env.MIRROR_HOST_RUNS ?? 5);

async function run(n) {
  const home = await mkdtemp(join(tmpdir(), "tolvar-bench-"));
  const root = join(home, "Documents", "TolvarNotes");
  for (let f = 0; f < Math.ceil(n / 50); f++) {
    const dir = join(root, `Dossier ${f}`);
    await mkdir(dir, { recursive: true });
    for (let i = f * 50; i < Math.min(n, (f + 1) * 50); i++) {
      await writeFile(join(dir, `Note ${i}.md`), `# Note ${i}\n\n${"texte de la note ".repeat(40)}\n`);
    }
  }
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, ".config"), XDG_DATA_HOME: join(home, ".local/share"), XDG_CACHE_HOME: join(home, ".cache") };
  const driver = spawn("/usr/bin/WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], { env, stdio: "ignore" });
  const wd = async (method, path, body) => {
    const res = await fetch(base + path, { method, headers: { "content-type": "application/json" }, body: body && JSON.stringify(body) });
    const json = await res.json();
    if (!res.ok) throw new Error(JSON.stringify(json.value));
    return json.value;
  };
  try {
    for (let i = 0; i < 50; i++) {
      try { await fetch(base + "/status"); break; } catch { await sleep(100); }
    }
    const t0 = Date.now();
    const { sessionId } = await wd("POST", "/session", { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: bin, args: ["--automation"] } } } });
    const exec = (script, args = []) => wd("POST", `/session/${sessionId}/execute/sync`, { script, args });
    const execAsync = (script) => wd("POST", `/session/${sessionId}/execute/async`, { script, args: [] });
    // Every completed pass leaves a measure on the page's timeline; every plug-in call goes through the
    // web view's message handler, so counting there gives the real calls by command; record saves too.
    await exec(`
      window.__passes = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) if (e.name === "tolvar:mirror-pass") window.__passes.push({ end: e.startTime + e.duration, ms: e.duration });
      }).observe({ type: "measure", buffered: true });
      window.__calls = {}; const mh = window.webkit.messageHandlers.tolvar; const post = mh.postMessage.bind(mh);
      mh.postMessage = (m) => { window.__calls[m.cmd] = (window.__calls[m.cmd] || 0) + 1; return post(m); };
      window.__saves = 0; const set = Storage.prototype.setItem;
      Storage.prototype.setItem = function (k, v) { if (k.startsWith("tolvar.mirror.")) window.__saves++; return set.call(this, k, v); };`);
    const counts = async () => {
      const { calls, saves } = await exec(`return { calls: window.__calls, saves: window.__saves }`);
      const fs = Object.entries(calls).filter(([k]) => k.startsWith("plugin:fs|")).map(([k, v]) => `${k.slice(10)} ${v}`);
      return `${fs.join(", ") || "no fs call"}; record writes ${saves}`;
    };
    const reset = () => exec(`window.__calls = {}; window.__saves = 0;`);
    let synced = 0;
    while (synced < n) {
      await sleep(250);
      synced = Object.keys(JSON.parse((await exec(`return localStorage.getItem("tolvar.mirror.synced")`)) ?? "{}")).length;
      if (Date.now() - t0 > 600_000) throw new Error("first pass did not finish");
    }
    const first = await exec(`return window.__passes[0] || null`);
    console.log(`  ${n} files: first pass (imports them all): window start to records saved ${Date.now() - t0} ms, ` +
      `the pass itself ${first ? first.ms.toFixed(0) : "?"} ms   [${load()}]`);
    console.log(`    calls since the page's first seconds: ${await counts()}`);
    await sleep(3000); // the follow-up passes settle
    const quiet = [];
    let quietCounts = "";
    for (let i = 0; i < runs; i++) {
      await reset();
      const r = await execAsync(`
        const done = arguments[arguments.length - 1];
        const before = window.__passes.length; const t = performance.now();
        window.dispatchEvent(new Event("focus"));
        const wait = () => window.__passes.length > before
          ? done({ ms: window.__passes[before].end - t - 200, own: window.__passes[before].ms })
          : setTimeout(wait, 2);
        wait();`);
      quiet.push(r.ms);
      quietCounts = await counts();
      console.log(`  ${n} files: quiet pass ${r.ms.toFixed(0)} ms after its timer (the pass itself ${r.own.toFixed(0)} ms)   [${load()}]`);
      await sleep(500);
    }
    console.log(`  ${n} files: quiet pass median of ${runs}: ${median(quiet).toFixed(0)} ms; calls of the last: ${quietCounts}`);
    await wd("DELETE", `/session/${sessionId}`).catch(() => undefined);
  } finally {
    driver.kill();
    await sleep(500);
    await rm(home, { recursive: true, force: true, maxRetries: 5 }).catch(() => undefined);
  }
}

console.log("Markdown mirror through the desktop host");
const sizes = (process.env.MIRROR_HOST_SIZES ?? "1000,5000").split(",").map(Number);
for (const n of sizes) {
  try {
    await run(n);
  } catch (e) {
    console.log(`  ${n} files: failed: ${e instanceof Error ? e.message : String(e)}`);
  }
}
