// What survives the program's end on a busy machine: trials of the window's close 300 ms after an edit,
// SIGTERM 300 ms after an edit, and SIGKILL once the saved indicator says saved, each on the idle machine
// (the reference) and then with every core busy, in the same run. Each trial starts the test build
// (TOLVAR_BIN) on a profile, checks that the previous trial's text is in the stored workspace, types a new
// one into a new note and ends the program; its exit time runs from the close or signal to the process's
// end. Prints survived/lost counts and exit times (median, p95, max) beside the idle figures, with the
// load average. Exits 1 when anything was lost.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { cpus, loadavg, tmpdir } from "node:os";
import { join } from "node:path";

const bin = process.env.TOLVAR_BIN;
const trials = Number(process.env.QUIT_BENCH_TRIALS ?? 30);
const workers = Number(process.env.QUIT_BENCH_STRESS ?? cpus().length);
const endings = ["window close", "SIGTERM", "SIGKILL once saved"];
// QUIT_BENCH_PARALLEL=1: the three endings' chains run side by side (each on its own profile), in both
// machine states alike, so that a full run fits in less time; the reference is measured the same way.
const parallel = process.env.QUIT_BENCH_PARALLEL === "1";
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));
const boundMs = 300_000; // a start or a page condition that never comes; generous for a loaded machine

const freePort = () =>
  new Promise((ok, fail) => {
    const s = createServer();
    s.once("error", fail);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => ok(port));
    });
  });

/** Running and not a zombie. */
function alive(pid) {
  try {
    return !/\) [ZX] /.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
}

async function until(what, check, ms = boundMs) {
  const deadline = Date.now() + ms;
  for (;;) {
    try {
      if (await check()) return;
    } catch {
      // between loads, or the driver not listening yet
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

/** The program on a profile, driven by WebKitWebDriver. */
async function start(home) {
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const env = {
    ...process.env, HOME: home, XDG_DATA_HOME: join(home, ".local/share"), XDG_CACHE_HOME: join(home, ".cache"),
    XDG_CONFIG_HOME: join(home, ".config"), MESA_SHADER_CACHE_DISABLE: "true",
    SHELL_SINGLE_INSTANCE_TEST_SUFFIX: `-quit-bench-${process.pid}-${port}`,
  };
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
  const wd = async (method, path, body) => {
    const res = await fetch(base + path, {
      method, headers: { "content-type": "application/json" }, body: body && JSON.stringify(body), signal: AbortSignal.timeout(boundMs),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  };
  await until("the driver", async () => (await wd("GET", "/status")).ready);
  const caps = { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: bin, args: ["--automation"] } } } };
  const { sessionId } = await wd("POST", "/session", caps);
  await wd("POST", `/session/${sessionId}/timeouts`, { script: boundMs, pageLoad: boundMs });
  const pid = Number(execFileSync("pgrep", ["-P", String(driver.pid)], { encoding: "utf8" }).trim().split("\n")[0]);
  const run = (body, ...args) => wd("POST", `/session/${sessionId}/execute/async`, { script: body, args });
  const app = {
    pid,
    run,
    async page(condition) {
      await until(condition, async () => await run(`arguments[arguments.length - 1](document.readyState === "complete" && !!(${condition}))`));
    },
    async dispose() {
      await wd("DELETE", `/session/${sessionId}`).catch(() => {});
      if (alive(pid)) process.kill(pid, "SIGKILL");
      driver.kill();
    },
  };
  await app.page(`document.querySelector('.rail-btn[aria-label="Notes"]')`);
  return app;
}

const storedScript = `const [wanted, done] = arguments;
  const req = indexedDB.open("tolvar-notes-workspace");
  req.onerror = () => done(false);
  req.onsuccess = async () => {
    const db = req.result;
    if (!db.objectStoreNames.contains("updates")) { db.close(); return done(false); }
    const get = db.transaction("updates", "readonly").objectStore("updates").getAll();
    get.onsuccess = async () => {
      const needle = new TextEncoder().encode(wanted);
      for (const v of get.result) {
        const b = v instanceof Blob ? new Uint8Array(await v.arrayBuffer()) : new Uint8Array(v);
        outer: for (let i = 0; i + needle.length <= b.length; i++) {
          for (let j = 0; j < needle.length; j++) if (b[i + j] !== needle[j]) continue outer;
          db.close();
          return done(true);
        }
      }
      db.close();
      done(false);
    };
  };`;

const typeScript = `const [text, done] = arguments;
  document.querySelector('.rail-btn[aria-label="Notes"]').click();
  const ready = () => document.querySelector(".note-title")?.value === "Nouvelle note" &&
    !(document.querySelector(".cm-content")?.textContent ?? "bench-").includes("bench-");
  // Asked again every second until the new note shows: the notes view renders after the click.
  let asked = 0;
  const go = () => {
    if (!ready()) {
      if (asked++ % 50 === 0) window.dispatchEvent(new KeyboardEvent("keydown", { key: "n", ctrlKey: true, bubbles: true }));
      return setTimeout(go, 20);
    }
    const editor = document.querySelector(".cm-content");
    editor.focus();
    document.execCommand("insertText", false, text);
    Promise.resolve().then(() => done(editor.textContent.includes(text)));
  };
  go();`;

/** One trial; answers whether the previous text survived (null on the first) and the exit time in ms. */
async function trial(home, ending, previous, text) {
  const app = await start(home);
  try {
    const survived = previous === null ? null : await app.run(storedScript, previous);
    if (!(await app.run(typeScript, text))) throw new Error("the editor did not show the typed text");
    if (ending === "SIGKILL once saved") await app.page(`/^Enregistré · /.test(document.querySelector(".saved-indicator")?.textContent ?? "")`);
    else await sleep(300);
    const t0 = performance.now();
    if (ending === "window close") {
      // The script's callback is its last argument; the answer may be cut off by the window going.
      app.run(`arguments[arguments.length - 1](null); window.__TOLVAR_SHELL__.invoke("__test_close_window", "{}")`).catch(() => {});
    } else {
      process.kill(app.pid, ending === "SIGTERM" ? "SIGTERM" : "SIGKILL");
    }
    while (alive(app.pid)) {
      if (performance.now() - t0 > boundMs) throw new Error(`the program did not end after ${ending}`);
      await sleep(5);
    }
    return { survived, exitMs: performance.now() - t0 };
  } finally {
    await app.dispose();
  }
}

/** `trials` trials of one ending as a chain on one profile: each start checks the previous trial's text. */
async function series(ending, label) {
  const home = mkdtempSync(join(tmpdir(), "tolvar-quit-bench-"));
  const out = { survived: 0, lost: 0, failed: 0, exits: [], loads: [] };
  let previous = null;
  try {
    for (let i = 0; i <= trials; i++) {
      const text = `bench-${label}-${ending.replace(/\W/g, "")}-${i}-${Math.random().toString(36).slice(2)}`;
      const last = i === trials;
      if (last) {
        if (previous === null) break;
        const app = await start(home);
        (await app.run(storedScript, previous)) ? out.survived++ : out.lost++;
        await app.dispose();
        break;
      }
      let result;
      try {
        result = await trial(home, ending, previous, text);
      } catch (e) {
        // A trial the bench could not drive (a start that never came): counted apart, the chain goes on
        // from the next trial's own text.
        out.failed++;
        previous = null;
        process.stderr.write(`${label} ${ending} ${i + 1}/${trials}: trial failed: ${e.message}\n`);
        continue;
      }
      const { survived, exitMs } = result;
      if (survived !== null) survived ? out.survived++ : out.lost++;
      out.exits.push(exitMs);
      out.loads.push(loadavg()[0]);
      previous = text;
      const kept = survived === null ? "" : survived ? ", previous kept" : ", previous LOST";
      process.stderr.write(`${label} ${ending} ${i + 1}/${trials}: exit ${exitMs.toFixed(0)} ms${kept}, load ${loadavg()[0].toFixed(1)}\n`);
    }
  } finally {
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
  return out;
}

const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil(p * s.length) - 1)];
};
const stats = (xs) => ({ median: pct(xs, 0.5), p95: pct(xs, 0.95), max: Math.max(...xs) });
const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;

/** Every ending's chain in one machine state, answered by ending. */
async function allSeries(label) {
  const out = {};
  if (parallel) (await Promise.all(endings.map((e) => series(e, label)))).forEach((r, i) => (out[endings[i]] = r));
  else for (const e of endings) out[e] = await series(e, label);
  return out;
}

const results = {};
const idleRuns = await allSeries("idle");
for (const ending of endings) results[ending] = { idle: idleRuns[ending] };
const stress = spawn("stress-ng", ["--cpu", String(workers), "--timeout", "0"], { stdio: "ignore" });
try {
  await sleep(5000); // the load average climbs
  const busyRuns = await allSeries("loaded");
  for (const ending of endings) results[ending].loaded = busyRuns[ending];
} finally {
  stress.kill("SIGINT");
}

let lostAny = 0;
const ms = (v) => `${v.toFixed(0)} ms`;
console.log(`quit bench: ${trials} trials per ending and machine state${parallel ? ", endings side by side" : ""}; busy: stress-ng --cpu ${workers} on ${cpus().length} cores`);
for (const ending of endings) {
  const { idle, loaded: busy } = results[ending];
  lostAny += idle.lost + busy.lost;
  const a = stats(idle.exits);
  const b = stats(busy.exits);
  console.log(`${ending}:`);
  console.log(`  survived/lost: busy ${busy.survived}/${busy.lost}, idle ${idle.survived}/${idle.lost}` +
    (busy.failed + idle.failed > 0 ? ` (trials not driven: busy ${busy.failed}, idle ${idle.failed})` : ""));
  for (const k of ["median", "p95", "max"])
    console.log(`  exit ${k}: busy ${ms(b[k])}, idle ${ms(a[k])}, ratio ${(b[k] / a[k]).toFixed(2)}`);
  console.log(`  load average (1 min) during the trials: busy mean ${mean(busy.loads).toFixed(1)} max ${Math.max(...busy.loads).toFixed(1)}, idle mean ${mean(idle.loads).toFixed(1)}`);
}
console.log(`load average now: ${loadavg().map((l) => l.toFixed(2)).join(" ")}`);
process.exit(lostAny > 0 ? 1 : 0);
