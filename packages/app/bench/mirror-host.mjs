// Mirror passes through the real desktop host (the test build, driven by WebKitWebDriver), HOME in a temp
// folder: the first pass over a folder of N note files (it imports them all), then quiet passes. Times come
// from the page's own clock (a focus request, 200 ms, then the pass until it saves its records). Call
// counts are the in-memory benchmark's (mirror.bench.ts): the same pass makes the same calls.
import { spawn } from "node:child_process";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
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
    // mark every records save: the end of a pass
    await exec(`
      window.__saves = []; const set = Storage.prototype.setItem;
      Storage.prototype.setItem = function (k, v) { if (k === "tolvar.mirror.syncedDirs") window.__saves.push(performance.now()); return set.call(this, k, v); };`);
    let synced = 0;
    while (synced < n) {
      await sleep(250);
      synced = Object.keys(JSON.parse((await exec(`return localStorage.getItem("tolvar.mirror.synced")`)) ?? "{}")).length;
      if (Date.now() - t0 > 600_000) throw new Error("first pass did not finish");
    }
    console.log(`  ${n} files: first pass (imports them all), window start to records saved: ${Date.now() - t0} ms`);
    await sleep(3000); // the follow-up passes settle
    const execAsync = (script) => wd("POST", `/session/${sessionId}/execute/async`, { script, args: [] });
    for (let i = 0; i < 3; i++) {
      const r = await execAsync(`
        const done = arguments[arguments.length - 1];
        const before = window.__saves.length; const t = performance.now();
        window.dispatchEvent(new Event("focus"));
        const wait = () => window.__saves.length > before
          ? done({ ms: window.__saves[before] - t - 200 })
          : setTimeout(wait, 2);
        wait();`);
      console.log(`  ${n} files: quiet pass ${r.ms.toFixed(0)} ms`);
      await sleep(500);
    }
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
