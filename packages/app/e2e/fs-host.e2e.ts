import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { mkdir, mkdtemp, readdir, readFile, rm, stat, utimes, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { contentHash } from "../src/mirror/naming";
import { createFsHost, type FsHost } from "./support/fsHost";
import { asideName, classifyLeftover, tempName } from "./support/fsLeftovers";
import { leftoverFiles, sweptAnswer, sweptTexts } from "./support/leftoverSweep";

// The emulated file-system host that browser suites run the page against: its answers must be the desktop
// host's, or those suites test a mirror the real one never meets.

let documents: string;
let host: FsHost;
const root = () => join(documents, "TolvarNotes");

beforeAll(async () => {
  documents = await mkdtemp(join(tmpdir(), "tolvar-fshost-"));
  host = createFsHost(documents, () => undefined);
});
afterAll(async () => {
  host?.close();
  if (documents) await rm(documents, { recursive: true, force: true });
});

/** One call as the page makes it; the answer's value, or the host's error text thrown. */
async function call(cmd: string, args: Record<string, unknown>): Promise<unknown> {
  const answer = JSON.parse(await host.call(`plugin:fs|${cmd}`, JSON.stringify({ ...args, baseDir: "document" })));
  if (!answer.ok) throw new Error(answer.error);
  return answer.value;
}

/** A fresh folder below the root for one case, with these files. */
async function folder(name: string, files: [string, string][] = []): Promise<string> {
  const dir = join(root(), name);
  await mkdir(dir, { recursive: true });
  for (const [rel, text] of files) {
    await mkdir(join(dir, rel, ".."), { recursive: true });
    await writeFile(join(dir, rel), text);
  }
  return dir;
}

const expectation = async (path: string, hashOf?: string) => {
  const st = await stat(path);
  return { size: st.size, mtime: Math.floor(st.mtimeMs), ...(hashOf === undefined ? {} : { hash: contentHash(hashOf) }) };
};

describe("the emulated host's hidden names and leftover sweep", () => {
  test("its temporary and set-aside names are the forms the sweep recognises, long names included", () => {
    const long = `${"é".repeat(117)}.md`; // 237 bytes: no room left for the named form
    const cases: [string, string, string][] = [
      ["Idée.md", tempName("Idée.md"), "temp"],
      ["Idée.md", asideName("Idée.md"), "aside"],
      [long, tempName(long), "temp"],
      [long, asideName(long), "unnamed"],
    ];
    for (const [name, hidden, kind] of cases) {
      expect(Buffer.byteLength(hidden), hidden).toBeLessThanOrEqual(255);
      expect(classifyLeftover(hidden)?.kind, `${name} -> ${hidden}`).toBe(kind);
    }
    const others = [".x.tmp-12345678", ".Idée.md.tmp-0a1b2c3d", ".Idée.md.rm-0a1b2c3d", ".tn-0123456789abcdef.tmp"];
    for (const own of [".à-moi.txt", ".Idée.md.tolvar-tmp-0A1B2C3D", ".Idée.md.tolvar-tmp-0a1b2c3", "..tolvar-tmp-0a1b2c3d", ".tolvar-0123.tmp", ...others])
      expect(classifyLeftover(own), own).toBeNull();
  });

  test("a sweep removes half-written files and brings back what a removal set aside", async () => {
    const dir = await folder("restes", leftoverFiles);
    expect(await call("sweep_leftovers", { path: "TolvarNotes/restes" })).toEqual(sweptAnswer("TolvarNotes/restes"));
    expect((await readdir(dir)).sort()).toEqual([".x.tmp-12345678", ".à-moi.txt", "Fichier récupéré fedcba9876543210.md", "Plan.md", "sous"]);
    for (const [rel, text] of sweptTexts) expect(await readFile(join(dir, rel), "utf8"), rel).toBe(text);
    // a second sweep finds nothing left to do
    expect(await call("sweep_leftovers", { path: "TolvarNotes/restes" })).toEqual({ removed: [], restored: [], kept: [] });
  });

  test("a folder that cannot be read fails the sweep with the host's French text", async () => {
    await expect(call("sweep_leftovers", { path: "TolvarNotes/absent" })).rejects.toThrow(
      `Lecture impossible du dossier « ${join(root(), "absent")} » : fichier ou dossier introuvable`,
    );
  });
});

describe("the emulated host's guarded writes and removals", () => {
  test("a write only where nothing is, and a write only over the file as it was", async () => {
    const dir = await folder("gardes", [["pris.png", "avant"], ["vu.md", "vu"], ["revu.md", "vu"], ["touché.md", "vu"]]);
    const seen = await expectation(join(dir, "vu.md"), "vu");
    const seenButEdited = await expectation(join(dir, "touché.md"), "vu");
    // Same size and time as what the page saw, another text: only the hash tells.
    await writeFile(join(dir, "touché.md"), "VU");
    await utimes(join(dir, "touché.md"), new Date(seenButEdited.mtime), new Date(seenButEdited.mtime));
    const data = Buffer.from("après").toString("base64");
    const cases: { what: string; run: () => Promise<unknown>; answer: string; file: string; text: string | null }[] = [
      { what: "attachment, name free", run: () => call("write_file", { path: "TolvarNotes/gardes/libre.png", data, expect: { absent: true } }), answer: "written", file: "libre.png", text: "après" },
      { what: "attachment, name taken", run: () => call("write_file", { path: "TolvarNotes/gardes/pris.png", data, expect: { absent: true } }), answer: "exists", file: "pris.png", text: "avant" },
      { what: "note, name taken", run: () => call("write_text_files", { files: [{ path: "TolvarNotes/gardes/pris.png", text: "x", expect: { absent: true } }] }), answer: "exists", file: "pris.png", text: "avant" },
      { what: "note, as seen", run: () => call("write_text_files", { files: [{ path: "TolvarNotes/gardes/vu.md", text: "neuf", expect: seen }] }), answer: "written", file: "vu.md", text: "neuf" },
      { what: "note, changed size", run: () => call("write_text_files", { files: [{ path: "TolvarNotes/gardes/revu.md", text: "neuf", expect: { ...seen, size: 99 } }] }), answer: "changed", file: "revu.md", text: "vu" },
      { what: "note, same size and time, other text", run: () => call("write_text_files", { files: [{ path: "TolvarNotes/gardes/touché.md", text: "neuf", expect: seenButEdited }] }), answer: "changed", file: "touché.md", text: "VU" },
      { what: "note, into a missing folder", run: () => call("write_text_files", { files: [{ path: "TolvarNotes/gardes/manque/a.md", text: "x", expect: { absent: true } }] }), answer: "failed", file: "manque/a.md", text: null },
    ];
    for (const c of cases) {
      const got = await c.run();
      const one = (Array.isArray(got) ? got[0] : got) as { status: string; size?: number; mtime?: number; error?: string };
      expect(one.status, c.what).toBe(c.answer);
      expect(await readFile(join(dir, c.file), "utf8").catch(() => null), c.what).toBe(c.text);
      if (one.status === "written") expect({ size: one.size, mtime: one.mtime }, c.what).toEqual(await expectation(join(dir, c.file)));
      if (one.status === "failed") expect(one.error, c.what).toBe(`Écriture impossible de « ${join(dir, c.file)} » : fichier ou dossier introuvable`);
    }
    expect((await readdir(dir)).filter((n) => n.startsWith(".")), "nothing hidden left behind").toEqual([]);
  });

  test("a removal takes only the file as it was, and leaves nothing hidden", async () => {
    const dir = await folder("retraits", [["vu.md", "vu"], ["changé.md", "vu"], ["touché.md", "vu"]]);
    const asSeen = async (name: string) => expectation(join(dir, name), "vu");
    const touched = await asSeen("touché.md");
    await writeFile(join(dir, "touché.md"), "VU");
    await utimes(join(dir, "touché.md"), new Date(touched.mtime), new Date(touched.mtime));
    const cases: [string, () => Promise<Record<string, unknown>>, string, string | null][] = [
      ["vu.md", () => asSeen("vu.md"), "removed", null],
      ["changé.md", async () => ({ ...(await asSeen("changé.md")), size: 7 }), "changed", "vu"],
      ["touché.md", async () => touched, "changed", "VU"],
      ["absent.md", async () => ({ size: 2, mtime: 0 }), "absent", null],
    ];
    for (const [name, expected, answer, text] of cases) {
      expect(await call("remove_if_unchanged", { path: `TolvarNotes/retraits/${name}`, ...(await expected()) }), name).toBe(answer);
      expect(await readFile(join(dir, name), "utf8").catch(() => null), name).toBe(text);
    }
    expect((await readdir(dir)).sort()).toEqual(["changé.md", "touché.md"]);
  });
});
