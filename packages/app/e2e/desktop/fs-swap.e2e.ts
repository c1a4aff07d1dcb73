/**
 * A local program swaps a sub-folder of the notes folder for a link to a folder outside it, about every
 * millisecond, while the page writes, reads and removes inside that sub-folder through the real host: nothing
 * outside is written, read or removed, and no hidden temporary or set-aside file stays anywhere.
 */
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { spawn } from "node:child_process";
import { lstatSync, mkdirSync, readdirSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { until } from "../support/patience";
import { launchDesktop, type DesktopApp, type PageImport } from "../support/webdriver";

let app: DesktopApp;
declare const pageImport: PageImport;

beforeAll(async () => {
  app = await launchDesktop();
  await app.waitFor(() => true);
});
afterAll(async () => app?.close());

/** Every entry below `dir`, links not followed: path → content, link target or "<dir>", with its time. */
function snapshot(dir: string, prefix = ""): Record<string, string> {
  const out: Record<string, string> = {};
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    const st = lstatSync(path, { bigint: true });
    const rel = prefix + name;
    if (st.isDirectory()) Object.assign(out, snapshot(path, rel + "/"), { [rel]: `<dir> @${st.mtimeNs}` });
    else out[rel] = `${st.isSymbolicLink() ? "<link>" : readFileSync(path, "utf8")} @${st.mtimeNs}`;
  }
  return out;
}

/** Names of the host's hidden temporary and set-aside files below `dir`. */
function leftovers(dir: string): string[] {
  const hidden = /^\.(.+\.(tmp|rm)-[0-9a-f]{8}|tn-[0-9a-f]{16}\.(tmp|rm))$/;
  const found: string[] = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (hidden.test(name)) found.push(path);
    if (lstatSync(path).isDirectory()) found.push(...leftovers(path));
  }
  return found;
}

describe("file-system plug-in against a folder swapped for a link", () => {
  test("writes, reads and removals never reach the link's target and leave nothing hidden", async () => {
    const notes = join(app.home, "Documents/TolvarNotes");
    const outside = join(app.home, "ailleurs");
    mkdirSync(join(notes, "sub"), { recursive: true });
    mkdirSync(outside, { recursive: true });
    for (const [name, text] of [
      ["note.md", "dedans"],
      ["a.md", "hors A"],
      ["lot-0.md", "hors lot"],
      ["piece.bin", "hors pièce"],
      ["seulement-dehors.md", "hors seul"],
    ])
      writeFileSync(join(outside, name), text);
    writeFileSync(join(notes, "sub/note.md"), "dedans");
    symlinkSync(outside, join(notes, ".bascule"));
    const before = snapshot(outside);

    const swapper = spawn("python3", [join(import.meta.dirname, "swap-folders.py"), join(notes, "sub"), join(notes, ".bascule"), "600"]);
    let printed = "";
    swapper.stdout.on("data", (d: Buffer) => (printed += d.toString()));
    const ended = new Promise<void>((done) => swapper.on("exit", () => done()));
    await until("the swapping program to start", () => printed.includes("ready"));

    // Ten rounds of fifteen, each its own page call: no one call waits long for the host.
    const seen = { reads: [] as string[], answered: 0 };
    for (let round = 0; round < 10; round++) {
      const part = await app.run(
        async (mod: string, first: number) => {
          const fs = await pageImport(mod);
          const reads: string[] = [];
          let answered = 0;
          const attempt = async (f: () => Promise<unknown>) => {
            try {
              const value = await f();
              answered++;
              return value;
            } catch {
              return undefined;
            }
          };
          for (let i = first; i < first + 15; i++) {
            await attempt(() => fs.writeTextFile("TolvarNotes/sub/note.md", "dedans"));
            await attempt(() => fs.writeTextFile("TolvarNotes/sub/a.md", `a ${i}`));
            const read = await attempt(() => fs.readTextFile("TolvarNotes/sub/note.md"));
            if (typeof read === "string") reads.push(read);
            const listed = await attempt(() => fs.readDir("TolvarNotes/sub"));
            if (Array.isArray(listed)) reads.push(...listed.map((e: { name: string }) => e.name));
            await attempt(() => fs.writeTextFiles([{ path: `TolvarNotes/sub/lot-${i % 3}.md`, text: "lot", expect: { absent: true } }]));
            await attempt(() => fs.writeFileIfAbsent("TolvarNotes/sub/piece.bin", new Uint8Array([1, 2])));
            const st = await attempt(() => fs.stat("TolvarNotes/sub/a.md"));
            if (st) await attempt(() => fs.removeIfUnchanged("TolvarNotes/sub/a.md", st as { size: number; mtime: number }));
            await attempt(() => fs.remove(`TolvarNotes/sub/lot-${(i + 1) % 3}.md`));
            await attempt(() => fs.remove("TolvarNotes/sub/piece.bin"));
          }
          return { reads, answered };
        },
        app.module("fs"),
        round * 15,
      );
      seen.reads.push(...part.reads);
      seen.answered += part.answered;
    }
    swapper.kill("SIGTERM");
    await ended;
    const swaps = Number(printed.split("\n")[1]);

    expect(swaps).toBeGreaterThan(0);
    expect(swaps % 2).toBe(0);
    expect(lstatSync(join(notes, "sub")).isDirectory()).toBe(true);
    // The page did reach its own folder, and never read anything of the outside one.
    expect(seen.answered).toBeGreaterThan(0);
    expect(seen.reads.filter((r) => r.startsWith("hors") || r === "seulement-dehors.md")).toEqual([]);
    expect(snapshot(outside)).toEqual(before);
    // The page's mirror may be between a write's two steps right now: a leftover is one that stays.
    await until("no hidden file left below the notes folder or outside", () =>
      leftovers(notes).length + leftovers(outside).length === 0 ? true : undefined,
    );
  });
});
