/**
 * The file-system plug-in and the credential commands in the real window, through the page's own bridge
 * modules, in a throw-away HOME whose Documents folder is "$HOME/Documents".
 */
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { mkdirSync, readdirSync, readFileSync, renameSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { leftoverFiles, sweptAnswer, sweptTexts } from "../support/leftoverSweep";
import { launchDesktop, type DesktopApp, type PageImport } from "../support/webdriver";

let app: DesktopApp;
let docs: string;
// Available in the page while run() executes.
declare const pageImport: PageImport;

beforeAll(async () => {
  app = await launchDesktop();
  await app.waitFor(() => true);
  docs = join(app.home, "Documents");
  mkdirSync(join(docs, "TolvarNotesOld"), { recursive: true });
  writeFileSync(join(docs, "TolvarNotesOld", "secret.md"), "hors du dossier");
});
afterAll(async () => app?.close());

/** One call of the page's fs module: the answer as JSON text, or "rejected: " and the rejection. */
async function fsCall(fn: string, ...args: unknown[]): Promise<string> {
  return app.run(
    async (mod: string, name: string, a: unknown[]) => {
      const fs = await pageImport(mod);
      const decode = (v: unknown) => (Array.isArray(v) && v.every((n) => typeof n === "number") ? new Uint8Array(v) : v);
      try {
        const value = await fs[name](...a.map(decode));
        return JSON.stringify(value === undefined ? null : value);
      } catch (e) {
        return `rejected: ${typeof e === "string" ? e : `not a string: ${String(e)}`}`;
      }
    },
    app.module("fs"),
    fn,
    args,
  );
}

describe("file-system plug-in in the window", () => {
  test("calls inside the notes folder work, everything else is refused", async () => {
    const F = `rejected: forbidden path: ${docs}/`;
    const steps: [string, unknown[], string][] = [
      ["mkdir", ["TolvarNotes/assets", { recursive: true }], "null"],
      ["writeTextFile", ["TolvarNotes/Été.md", "# Été\n"], "null"],
      ["readTextFile", ["TolvarNotes/Été.md"], JSON.stringify("# Été\n")],
      ["writeFile", ["TolvarNotes/assets/a.bin", [0, 1, 2, 255]], "null"],
      ["exists", ["TolvarNotes/assets/a.bin"], "true"],
      ["readTextFile", ["TolvarNotesOld/secret.md"], F + "TolvarNotesOld/secret.md"],
      ["readDir", [""], F],
      ["writeTextFile", ["TolvarNotes/../x.md", "x"], F + "TolvarNotes/../x.md"],
      ["remove", ["TolvarNotesOld", { recursive: true }], F + "TolvarNotesOld"],
    ];
    for (const [fn, args, expected] of steps) expect(await fsCall(fn, ...args), `${fn} ${JSON.stringify(args)}`).toBe(expected);
    expect([...readFileSync(join(docs, "TolvarNotes/assets/a.bin"))]).toEqual([0, 1, 2, 255]);
    // A listing describes each entry as stat does, so a walk needs no stat per file.
    const listed = JSON.parse(await fsCall("readDir", "TolvarNotes/assets"));
    const stat = JSON.parse(await fsCall("stat", "TolvarNotes/assets/a.bin"));
    expect(stat).toMatchObject({ isFile: true, size: 4, mtime: expect.any(Number) });
    expect(listed).toEqual([{ name: "a.bin", ...stat }]);
    expect(readFileSync(join(docs, "TolvarNotesOld/secret.md"), "utf8")).toBe("hors du dossier");

    // The plug-in's other commands are outside the capability set.
    const raw = await app.run(async (core: string) => {
      const { invoke } = await pageImport(core);
      return invoke("plugin:fs|read_file", { path: "TolvarNotes/Été.md", baseDir: "document" }).catch((e: unknown) => e);
    }, app.module("core"));
    expect(raw).toBe("Command plugin:fs|read_file not allowed by ACL");
  });

  test("a link out of the folder and bytes that are not UTF-8 are refused", async () => {
    mkdirSync(join(docs, "TolvarNotes"), { recursive: true });
    symlinkSync(join(docs, "TolvarNotesOld"), join(docs, "TolvarNotes", "raccourci"));
    writeFileSync(join(docs, "TolvarNotes", "latin1.md"), Buffer.from([0xc9, 0x74, 0xe9]));
    expect(await fsCall("readTextFile", "TolvarNotes/raccourci/secret.md")).toBe(
      `rejected: forbidden path: ${docs}/TolvarNotes/raccourci/secret.md`,
    );
    expect(await fsCall("readTextFile", "TolvarNotes/latin1.md")).toBe(
      `rejected: Lecture impossible de « ${docs}/TolvarNotes/latin1.md » : le fichier n'est pas un texte UTF-8 valide`,
    );
    expect([...readFileSync(join(docs, "TolvarNotes", "latin1.md"))]).toEqual([0xc9, 0x74, 0xe9]);
    // Removing the link removes the link only.
    expect(await fsCall("remove", "TolvarNotes/raccourci", { recursive: true })).toBe("null");
    expect(readFileSync(join(docs, "TolvarNotesOld/secret.md"), "utf8")).toBe("hors du dossier");
  });

  test("watch events reach the page as they happen, new and moved-in folders included", async () => {
    mkdirSync(join(docs, "TolvarNotes"), { recursive: true });
    await app.run(async (mod: string) => {
      const fs = await pageImport(mod);
      const w = window as unknown as Record<string, unknown>;
      const seen: { kind: string; paths: string[] }[] = [];
      w.watchSeen = seen;
      w.stopWatch = await fs.watch("TolvarNotes", (ev: { kind: string; paths: string[] }) => seen.push(ev), {
        recursive: true,
      });
    }, app.module("fs"));
    const waitFor = (kind: string, path: string) =>
      app.waitFor(
        new Function(
          `return (window.watchSeen || []).some((e) => e.kind === ${JSON.stringify(kind)} && e.paths.includes(${JSON.stringify(path)}));`,
        ) as () => boolean,
      );
    mkdirSync(join(docs, "TolvarNotes/a/b"), { recursive: true });
    writeFileSync(join(docs, "TolvarNotes/a/b/deep.md"), "x");
    await waitFor("create", "TolvarNotes/a/b/deep.md");
    mkdirSync(join(app.home, "ailleurs/dossier"), { recursive: true });
    writeFileSync(join(app.home, "ailleurs/dossier/n.md"), "n");
    renameSync(join(app.home, "ailleurs/dossier"), join(docs, "TolvarNotes/dossier"));
    await waitFor("create", "TolvarNotes/dossier/n.md");
    rmSync(join(docs, "TolvarNotes/a/b/deep.md"));
    await waitFor("remove", "TolvarNotes/a/b/deep.md");

    // After the unwatch function, nothing more arrives: a second watch, still on, sees the next write
    // arrive while the first one's count stays.
    const count = await app.run(async (mod: string) => {
      const fs = await pageImport(mod);
      const w = window as unknown as { stopWatch: () => void; watchSeen: unknown[]; controlSeen: { paths: string[] }[] };
      w.stopWatch();
      w.controlSeen = [];
      await fs.watch("TolvarNotes", (ev: { paths: string[] }) => w.controlSeen.push(ev), { recursive: true });
      return w.watchSeen.length;
    }, app.module("fs"));
    writeFileSync(join(docs, "TolvarNotes/after.md"), "a");
    await app.waitFor(() =>
      (window as unknown as { controlSeen: { paths: string[] }[] }).controlSeen.some((e) => e.paths.includes("TolvarNotes/after.md")),
    );
    expect(await app.run(() => (window as unknown as { watchSeen: unknown[] }).watchSeen.length)).toBe(count);
  });
});

describe("a flood of files from another program", () => {
  test("the mirror takes in every one of them, however the watch folds their changes", async () => {
    const n = 3000;
    const lot = join(docs, "TolvarNotes/Lot");
    mkdirSync(lot, { recursive: true });
    // Two changes each (made, then written) in well under a second: more than the watch sends one by one.
    for (let i = 0; i < n; i++) writeFileSync(join(lot, `n${i}.md`), `# Note ${i}\n`);
    await app.waitFor(
      new Function(
        `const keys = new Set();
        const add = (k) => Object.keys(JSON.parse(localStorage.getItem(k) ?? "{}")).forEach((p) => keys.add(p));
        add("tolvar.mirror.synced");
        const journal = Number(localStorage.getItem("tolvar.mirror.synced.journal") ?? 0) || 0;
        for (let i = 0; i < journal; i++) add("tolvar.mirror.synced.journal." + i);
        return [...keys].filter((p) => p.toLowerCase().startsWith("tolvarnotes/lot/")).length === ${n};`,
      ) as () => boolean,
    );
  });
});

describe("long names and leftovers in the window", () => {
  test("names of 250 to 255 bytes are written, replaced and removed, leaving nothing hidden", async () => {
    // Not ".md": the page's own mirror leaves these files alone.
    const names = [250, 251, 252, 253, 254, 255].map((bytes) => {
      const stem = "é".repeat(Math.floor((bytes - 4) / 2));
      return stem + "x".repeat(bytes - 4 - Buffer.byteLength(stem)) + ".txt";
    });
    expect(names.map((n) => Buffer.byteLength(n))).toEqual([250, 251, 252, 253, 254, 255]);
    mkdirSync(join(docs, "TolvarNotes/longs"), { recursive: true });
    for (const name of names) {
      const path = `TolvarNotes/longs/${name}`;
      expect(await fsCall("writeTextFile", path, "un"), name).toBe("null");
      expect(JSON.parse(await fsCall("writeTextFiles", [{ path, text: "deux" }]))).toMatchObject([{ status: "written" }]);
      expect(readFileSync(join(docs, path), "utf8")).toBe("deux");
      const st = JSON.parse(await fsCall("stat", path));
      expect(await fsCall("removeIfUnchanged", path, { size: st.size, mtime: st.mtime })).toBe(JSON.stringify("removed"));
      expect(JSON.parse(await fsCall("writeFileIfAbsent", path, [1, 2]))).toMatchObject({ status: "written" });
      expect(JSON.parse(await fsCall("writeFileIfAbsent", path, [3]))).toEqual({ status: "exists" });
      expect(await fsCall("remove", path)).toBe("null");
    }
    expect(readdirSync(join(docs, "TolvarNotes/longs"))).toEqual([]);
  });

  test("a sweep removes half-written files and brings back what a removal set aside", async () => {
    // After the page's first mirror pass, so this folder is the only one being changed.
    await app.waitFor(() => performance.getEntriesByName("tolvar:mirror-pass").length > 0);
    const dir = join(docs, "TolvarNotes/restes");
    mkdirSync(join(dir, "sous"), { recursive: true });
    for (const [rel, text] of leftoverFiles) writeFileSync(join(dir, rel), text);
    const answer = JSON.parse(await fsCall("sweepLeftovers", "TolvarNotes/restes"));
    const expected = sweptAnswer("TolvarNotes/restes");
    // Another sweep of the page's (its mirror's) may have come first: what this one lists is its share.
    for (const key of ["removed", "restored", "kept"] as const)
      expect(expected[key], key).toEqual(expect.arrayContaining(answer[key]));
    expect(readdirSync(dir).sort()).toEqual([".x.tmp-12345678", ".à-moi.txt", "Fichier récupéré fedcba9876543210.md", "Plan.md", "sous"]);
    expect(readdirSync(join(dir, "sous")).sort()).toEqual([".Vieux.md.rm-0a1b2c3d", "Vieux (récupéré).md", "Vieux.md"]);
    for (const [rel, text] of sweptTexts) expect(readFileSync(join(dir, rel), "utf8"), rel).toBe(text);
  });
});

describe("credentials in the window", () => {
  test("with no session bus the page gets a French refusal that gives nothing away", async () => {
    const offline = await launchDesktop({ env: { DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/tolvar-bus" } });
    try {
      await offline.waitFor(() => true);
      const call = (cmd: string, args: Record<string, unknown>) =>
        offline.run(
          async (core: string, c: string, a: Record<string, unknown>) => {
            const { invoke } = await pageImport(core);
            return invoke(c, a).then(
              (v: unknown) => ({ ok: true, v }),
              (e: unknown) => ({ ok: false, e }),
            );
          },
          offline.module("core"),
          cmd,
          args,
        );
      const why = " : le trousseau du système est injoignable ou a refusé l'opération.";
      expect(await call("store_credential", { account: "ai-api-key", value: "sk-secret-1234" })).toEqual({
        ok: false,
        e: `Impossible d'enregistrer l'identifiant « ai-api-key »${why}`,
      });
      expect(await call("load_credential", { account: "sync-password" })).toEqual({
        ok: false,
        e: `Impossible de lire l'identifiant « sync-password »${why}`,
      });
    } finally {
      await offline.close();
    }
  });
});
