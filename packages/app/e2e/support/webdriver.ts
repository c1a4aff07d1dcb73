/**
 * Drives the real desktop window: starts WebKitWebDriver, which starts the test build of the program
 * (`TOLVAR_BIN`, exported by the Makefile) with automation allowed, in a throw-away HOME. The window's page
 * is the app's own; nothing is navigated. Needs a display (the suites run under `xvfb-run`).
 *
 *   const app = await launchDesktop();
 *   const name = await app.run(async () => (await import("/assets/…")) …);   // or any page-side function
 *   const png = await app.screenshot();
 *   await app.close();                      // ends the program and removes the HOME
 */
import { spawn, execFileSync, type ChildProcess } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, existsSync } from "node:fs";
import { request as httpRequest } from "node:http";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { testLimitMs, until, waitLimitMs } from "./patience";

export const desktopBinary: string =
  process.env.TOLVAR_BIN ?? resolve(import.meta.dirname, "../../../../build/native-test/tolvar-notes");

export interface LaunchOptions {
  /** Reuse a HOME (to test what survives a restart); a fresh temporary one otherwise. */
  home?: string;
  /** Extra program arguments (a Markdown file to open, …). */
  args?: string[];
  /** Extra environment for the program (USER, …); `null` removes a variable. */
  env?: Record<string, string | null>;
  /** Keep the HOME when the app closes (the caller removes it). */
  keepHome?: boolean;
  /** The program's working directory (where its save dialog opens). */
  cwd?: string;
}

export interface DesktopApp {
  home: string;
  /** The program's process id (for xdotool/xprop lookups). */
  pid: number;
  /**
   * Runs `fn` in the page (async allowed) with JSON arguments; resolves with its JSON result. A rejection
   * or exception in the page rejects here with `PageError`, whose `value` is what the page threw.
   */
  run<T, A extends unknown[]>(fn: (...args: A) => T | Promise<T>, ...args: A): Promise<Awaited<T>>;
  /** Shorthand for a page call of the bridge: `invoke` of bridge/core.ts, answer or rejection text. */
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  screenshot(): Promise<Buffer>;
  /** Imports one of the page's own built modules by its source name ("core", "event", "fs"). */
  module(name: string): string;
  url(): Promise<string>;
  /** Waits until the document has loaded and `until` (page-side) returns true (bound: the suites' own). */
  waitFor(until: () => boolean | Promise<boolean>, limitMs?: number): Promise<void>;
  /** What the driver and the program wrote to their output so far. */
  log(): string;
  close(): Promise<void>;
}

/** Inside run(), the page has `pageImport(address)`: imports a module of the page (see builtModule()). */
export type PageImport = (address: string) => Promise<Record<string, any>>; // eslint-disable-line @typescript-eslint/no-explicit-any

export class PageError extends Error {
  constructor(readonly value: unknown) {
    super(typeof value === "string" ? value : JSON.stringify(value));
  }
}

async function freePort(): Promise<number> {
  return new Promise((ok, fail) => {
    const s = createServer();
    s.once("error", fail);
    s.listen(0, "127.0.0.1", () => {
      const port = (s.address() as { port: number }).port;
      s.close(() => ok(port));
    });
  });
}

// node:http rather than fetch: fetch gives up on an answer whose headers take over 300 s, and one page
// script of a load test on a busy machine can run longer than that.
async function request<T>(base: string, method: string, path: string, body?: unknown, signal?: AbortSignal): Promise<T> {
  const payload = body === undefined ? undefined : JSON.stringify(body);
  const text = await new Promise<string>((resolvePromise, reject) => {
    const req = httpRequest(
      base + path,
      { method, signal, headers: payload === undefined ? {} : { "content-type": "application/json", "content-length": Buffer.byteLength(payload) } },
      (res) => {
        const chunks: Buffer[] = [];
        res.on("data", (c: Buffer) => chunks.push(c));
        res.on("end", () => resolvePromise(Buffer.concat(chunks).toString("utf8")));
        res.on("error", reject);
      },
    );
    req.on("error", reject);
    req.end(payload);
  });
  const json = JSON.parse(text) as { value: T & { error?: string; message?: string } };
  if (json.value?.error) throw new Error(`WebDriver ${method} ${path}: ${json.value.error} ${json.value.message ?? ""}`);
  return json.value;
}

async function waitForDriver(base: string, driver: ChildProcess): Promise<void> {
  // Until it listens, the status request fails and until() asks again.
  const state = await until("WebKitWebDriver to listen", async () =>
    driver.exitCode !== null ? "ended" : (await request<{ ready: boolean }>(base, "GET", "/status")).ready && "ready",
  );
  if (state === "ended") throw new Error(`WebKitWebDriver ended (${driver.exitCode})`);
}

/** The driver's children that are running (the program it started, while it runs). */
function liveChildren(parent: number): number[] {
  try {
    return execFileSync("pgrep", ["-P", String(parent)], { encoding: "utf8" }).trim().split("\n").map(Number).filter(alive);
  } catch {
    return [];
  }
}

// Generous: a start takes seconds, tens of them on a loaded machine. A program that has not answered the
// driver by then never will (WebKitWebDriver itself would wait forever).
const sessionBoundMs = 150_000;

/**
 * Settles when the launch can no longer succeed: the driver ended, or the program it started ended before
 * answering (the driver does not notice that and keeps the session request open).
 */
function launchFailure(driver: ChildProcess, settled: () => boolean): Promise<never> {
  return new Promise((_, fail) => {
    // The driver starts the program at once; one that ends within a few milliseconds may never be seen
    // running, so no program for a long while counts as ended too.
    const unseenUntil = Date.now() + 30_000;
    let seen = false;
    const check = () => {
      if (settled()) return;
      if (driver.exitCode !== null || driver.signalCode !== null) return fail(new Error(`WebKitWebDriver ended (${driver.exitCode ?? driver.signalCode})`));
      const running = driver.pid ? liveChildren(driver.pid).length > 0 : false;
      if ((seen || Date.now() > unseenUntil) && !running) return fail(new Error("the program ended before the driver's session began"));
      seen ||= running;
      setTimeout(check, 100);
    };
    check();
  });
}

function programPid(home: string): number {
  // The driver's child: the program running with this HOME.
  let out: string[] = [];
  try {
    out = execFileSync("pgrep", ["-f", "--", desktopBinary], { encoding: "utf8" }).trim().split("\n");
  } catch {
    return 0;
  }
  for (const pid of out) {
    try {
      const env = readFileSync(`/proc/${pid}/environ`, "utf8");
      if (env.split("\0").includes(`HOME=${home}`)) return Number(pid);
    } catch {
      /* gone */
    }
  }
  return 0;
}

/**
 * The address, relative to the page, of a lazily loaded module of the built page: "core" gives
 * "./assets/core-<hash>.js". Use it inside run(): `await import(addr)`.
 */
export function builtModule(name: string): string {
  const dir = resolve(import.meta.dirname, "../../dist/assets");
  const file = readdirSync(dir).find((f) => f.startsWith(`${name}-`) && f.endsWith(".js"));
  if (!file) throw new Error(`no ${name}-*.js in ${dir}`);
  return `./assets/${file}`;
}

/** Running and not a zombie waiting for the driver to reap it. */
function alive(pid: number): boolean {
  if (!pid) return false;
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return !/\) [ZX] /.test(stat);
  } catch {
    return false;
  }
}

export async function launchDesktop(options: LaunchOptions = {}): Promise<DesktopApp> {
  if (!existsSync(desktopBinary)) throw new Error(`no test build at ${desktopBinary} (make native-test)`);
  const home = options.home ?? mkdtempSync(join(tmpdir(), "tolvar-desktop-"));
  const port = await freePort();
  const env: Record<string, string> = {};
  for (const [k, v] of Object.entries(process.env)) if (v !== undefined) env[k] = v;
  Object.assign(env, {
    HOME: home,
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_CONFIG_HOME: join(home, ".config"),
    // A single-instance lock of this launch's own, so suites running side by side never hand over.
    MESA_SHADER_CACHE_DISABLE: "true",
    SHELL_SINGLE_INSTANCE_TEST_SUFFIX: `-e2e-${process.pid}-${port}`,
  });
  for (const [k, v] of Object.entries(options.env ?? {})) {
    if (v === null) delete env[k];
    else env[k] = v;
  }
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, cwd: options.cwd, stdio: ["ignore", "pipe", "pipe"] });
  let driverLog = "";
  driver.stderr?.on("data", (d) => (driverLog += String(d)));
  driver.stdout?.on("data", (d) => (driverLog += String(d)));
  const base = `http://127.0.0.1:${port}`;
  const cleanup = () => {
    if (process.env.TOLVAR_E2E_LOG) console.log(driverLog);
    // The driver leaves its program running when it is ended: a program that never answered would stay,
    // holding the HOME, for the rest of the run.
    for (const child of driver.pid ? liveChildren(driver.pid) : []) {
      try {
        process.kill(child, "SIGKILL");
      } catch {
        /* ended meanwhile */
      }
    }
    if (driver.exitCode === null) driver.kill("SIGTERM");
    if (!options.keepHome && !options.home) {
      try {
        rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
      } catch {
        /* a helper process of the web view may still be writing its cache; the folder is in /tmp */
      }
    }
  };
  let session: string;
  try {
    await waitForDriver(base, driver);
    let settled = false;
    const asked = request<{ sessionId: string }>(
      base,
      "POST",
      "/session",
      {
        capabilities: {
          alwaysMatch: {
            "webkitgtk:browserOptions": { binary: desktopBinary, args: ["--automation", ...(options.args ?? [])] },
          },
        },
      },
      AbortSignal.timeout(sessionBoundMs),
    ).catch((e: Error) => {
      if (e.name !== "TimeoutError" && e.name !== "AbortError") throw e;
      const running = driver.pid ? liveChildren(driver.pid) : [];
      throw new Error(`the program (running: ${running.join(", ") || "none"}) gave the driver no session within ${sessionBoundMs / 1000} s`);
    });
    const created = await Promise.race([asked, launchFailure(driver, () => settled)]).finally(() => (settled = true));
    session = created.sessionId;
    // Load tests run many seconds of calls in one script, and a busy machine stretches any script;
    // WebDriver's 30 s default is a budget, not a sign that the page is stuck.
    await request(base, "POST", `/session/${session}/timeouts`, { script: testLimitMs, pageLoad: waitLimitMs });
  } catch (e) {
    cleanup();
    throw new Error(`${(e as Error).message}\n${driverLog}`);
  }
  const s = `/session/${session}`;
  const pid = programPid(home);
  // A lost session is the program or its page gone: what the program printed last tells why.
  const sessionLost = (e: Error) =>
    /invalid session id/.test(e.message)
      ? new Error(`${e.message}\n(the program is ${alive(pid) ? "running" : "gone"}; its last output:)\n${driverLog.slice(-6000)}`)
      : e;

  async function run<T, A extends unknown[]>(fn: (...args: A) => T | Promise<T>, ...args: A): Promise<Awaited<T>> {
    // import() is spelled inside this string so the test runner's transform leaves it alone.
    const script = `const done = arguments[arguments.length - 1];
      window.pageImport = (m) => import(m);
      Promise.resolve().then(() => (${fn.toString()})(...arguments[0]))
        .then((v) => done({ ok: true, v: v === undefined ? null : v }),
              (e) => done({ ok: false, e: typeof e === "string" ? e : (e && e.message) || String(e) }));`;
    const r = await request<{ ok: boolean; v?: Awaited<T>; e?: unknown }>(base, "POST", `${s}/execute/async`, {
      script,
      args: [args],
    }).catch((e: Error) => {
      throw sessionLost(e);
    });
    if (!r.ok) throw new PageError(r.e);
    return r.v as Awaited<T>;
  }

  const app: DesktopApp = {
    home,
    pid,
    run,
    invoke: <T>(cmd: string, args: Record<string, unknown> = {}) =>
      run(
        async (c: string, a: Record<string, unknown>) => {
          const shell = (window as unknown as { __TOLVAR_SHELL__: { invoke(c: string, a: string): Promise<string> } })
            .__TOLVAR_SHELL__;
          const reply = JSON.parse(await shell.invoke(c, JSON.stringify(a)));
          if (!reply.ok) throw reply.error;
          return reply.value;
        },
        cmd,
        args,
      ) as Promise<T>,
    module: (name: string) => builtModule(name),
    log: () => driverLog,
    screenshot: async () => Buffer.from(await request<string>(base, "GET", `${s}/screenshot`), "base64"),
    url: () => request<string>(base, "GET", `${s}/url`),
    waitFor: async (condition, limitMs = waitLimitMs) => {
      await until(
        `the page: ${condition.toString()}`,
        // Throws while the page is between loads; until() then asks again.
        () => run(async (f: string) => document.readyState === "complete" && (await eval(`(${f})`)()), condition.toString()),
        { limitMs, intervalMs: 100 },
      );
    },
    close: async () => {
      // The window's own close first, the way a user quits: the web view then ends its storage
      // processes in order, where ending the session cuts them off and can lose the last writes.
      // The call may never answer (the window goes while it runs): the process ending is the condition.
      app.invoke("__test_close_window").catch(() => {});
      await until("the program to end after its window closed", () => !alive(pid)).catch(() => {});
      try {
        await request(base, "DELETE", s);
      } catch {
        /* the window is already gone */
      }
      // The program ends when its window closes; make sure of it before the HOME goes away.
      if (alive(pid)) process.kill(pid, "SIGKILL");
      cleanup();
    },
  };
  return app;
}
