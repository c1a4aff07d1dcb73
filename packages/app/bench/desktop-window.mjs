// The real desktop window for benchmarks: the test build (TOLVAR_BIN) started by WebKitWebDriver with a
// throw-away HOME; scripts run in the app's own page.
import { spawn } from "node:child_process";
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

export const freePort = () =>
  new Promise((ok) => {
    const s = createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => ok(port));
    });
  });

/** A fresh HOME with an empty Documents folder; `prepare(home)` fills it before the window starts. */
export async function openDesktopWindow(bin, prepare = async () => undefined) {
  const home = await mkdtemp(join(tmpdir(), "tolvar-bench-"));
  await mkdir(join(home, "Documents"), { recursive: true });
  await prepare(home);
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
  const close = async (sessionId) => {
    if (sessionId) await wd("DELETE", `/session/${sessionId}`).catch(() => undefined);
    driver.kill();
    await sleep(500);
    await rm(home, { recursive: true, force: true, maxRetries: 5 }).catch(() => undefined);
  };
  try {
    for (let i = 0; i < 50; i++) {
      try { await fetch(base + "/status"); break; } catch { await sleep(100); }
    }
    const { sessionId } = await wd("POST", "/session", { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: bin, args: ["--automation"] } } } });
    return {
      home,
      /** runs a script's body in the page with `arguments` */
      exec: (script, args = []) => wd("POST", `/session/${sessionId}/execute/sync`, { script, args }),
      /** the same, the body calling `arguments[arguments.length - 1]` with its answer */
      execAsync: (script, args = []) => wd("POST", `/session/${sessionId}/execute/async`, { script, args }),
      close: () => close(sessionId),
    };
  } catch (e) {
    await close(null);
    throw e;
  }
}
