import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdir, mkdtemp, readFile, rm, stat, symlink, unlink, writeFile, readdir } from "node:fs/promises";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { until, waitLimitMs } from "./support/patience";

// The real desktop window (the test build, driven through WebKitWebDriver), HOME pointed at a temp folder:
// the mirror writes to and reads from <HOME>/Documents/TolvarNotes through the host's own plug-in.

const bin = process.env.TOLVAR_BIN;
const runnable = !!bin && existsSync(bin) && existsSync("/usr/bin/WebKitWebDriver");

async function freePort(): Promise<number> {
  return new Promise((ok, fail) => {
    const s = createServer();
    s.once("error", fail);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address() as { port: number };
      s.close(() => ok(port));
    });
  });
}

let home: string;
let driver: ChildProcess | undefined;
let base: string;
let session: string | undefined;

async function wd(method: string, path: string, body?: unknown): Promise<unknown> {
  const res = await fetch(`${base}${path}`, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = (await res.json()) as { value: unknown };
  if (!res.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
  return json.value;
}

const script = (source: string, args: unknown[] = []) => wd("POST", `/session/${session}/execute/sync`, { script: source, args });

beforeAll(async () => {
  if (!runnable) return;
  home = await mkdtemp(join(tmpdir(), "tolvar-home-"));
  await mkdir(join(home, "Documents"), { recursive: true });
  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, ".config"), XDG_DATA_HOME: join(home, ".local/share"), XDG_CACHE_HOME: join(home, ".cache") };
  driver = spawn("/usr/bin/WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], { env, stdio: "ignore" });
  await until("WebKitWebDriver to listen", () => fetch(`${base}/status`).then((r) => r.ok), { intervalMs: 100 });
  const created = (await wd("POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: bin, args: ["--automation"] } } },
  })) as { sessionId: string };
  session = created.sessionId;
  // WebDriver's 30 s script default is a budget a busy machine can overrun.
  await wd("POST", `/session/${session}/timeouts`, { script: waitLimitMs, pageLoad: waitLimitMs });
});

afterAll(async () => {
  if (session) await wd("DELETE", `/session/${session}`).catch(() => undefined);
  driver?.kill();
  // The window may still be writing its caches as it exits: a directory not empty yet is tried again.
  if (home) await rm(home, { recursive: true, force: true, maxRetries: 10 });
});

const root = () => join(home, "Documents", "TolvarNotes");
const readText = (path: string) => readFile(join(root(), path), "utf8").catch(() => null);
const settle = (ms: number) => new Promise((ok) => setTimeout(ok, ms));
const records = async (key = "tolvar.mirror.synced") =>
  JSON.parse(((await script("return localStorage.getItem(arguments[0]);", [key])) as string | null) ?? "{}") as Record<string, unknown>;

describe.skipIf(!runnable)("Markdown folder mirror in the desktop window", () => {
  test("seeded notes as files; outside edits, new folders, deletions and a link loop", async () => {
    await expect.poll(() => readText("Modèles/Réunion.md")).toContain("# Réunion");
    await expect.poll(() => readText("Bienvenue dans Tolvar Notes.md")).not.toBeNull();
    await settle(1_500);

    const edited = "# Réunion\n\nÉcrit par un autre programme.\n";
    await writeFile(join(root(), "Modèles/Réunion.md"), edited);
    await expect
      .poll(async () => JSON.stringify((await records())["TolvarNotes/Modèles/Réunion.md"] ?? null))
      .toContain(`"s":${Buffer.byteLength(edited)}`);
    const before = await stat(join(root(), "Modèles/Réunion.md"));
    await settle(2_000);
    expect(await readText("Modèles/Réunion.md")).toBe(edited);
    expect((await stat(join(root(), "Modèles/Réunion.md"))).mtimeMs).toBe(before.mtimeMs);

    await mkdir(join(root(), "Projets/Client"), { recursive: true });
    await writeFile(join(root(), "Projets/Client/Devis.md"), "# Devis\n");
    await expect
      .poll(async () => Object.keys(await records("tolvar.mirror.syncedDirs")))
      .toEqual(expect.arrayContaining(["TolvarNotes/Projets", "TolvarNotes/Projets/Client"]));
    expect(Object.keys(await records())).toContain("TolvarNotes/Projets/Client/Devis.md");

    await unlink(join(root(), "Bienvenue dans Tolvar Notes.md"));
    await expect.poll(async () => Object.keys(await records())).not.toContain("TolvarNotes/Bienvenue dans Tolvar Notes.md");
    await settle(2_000);
    expect(await readText("Bienvenue dans Tolvar Notes.md")).toBeNull();

    const filesBefore = await records();
    const dirsBefore = await records("tolvar.mirror.syncedDirs");
    await symlink(root(), join(root(), "Boucle"));
    await settle(2_000);
    expect(await records()).toEqual(filesBefore);
    expect(await records("tolvar.mirror.syncedDirs")).toEqual(dirsBefore);
    expect((await readdir(root())).sort()).toEqual([".tolvar-mirror", "Boucle", "Guide d'Tolvar Notes.md", "Modèles", "Projets"]);
  });
});
