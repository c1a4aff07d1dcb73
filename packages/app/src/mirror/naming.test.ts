import { describe, expect, it } from "vitest";
import { contentHash, dirName, mirrorFolderPath, mirrorNotePath, noteFileName, pathKey, sanitizeFileName } from "./naming";
import { loadSyncedDirs, loadSyncedFiles, mirrorDirsKey, mirrorFilesKey, saveMirrorRecords } from "./records";

describe("sanitizeFileName", () => {
  it.each([
    ["Plan: a/b", "Plan- a-b"],
    ['a\\b:c*d?e"f<g>h|i', "a-b-c-d-e-f-g-h-i"],
    ["  Deux   espaces \t et\nligne  ", "Deux espaces et ligne"],
    ["", "note"],
    ["   ", "note"],
    [".", "note"],
    ["..", "note"],
    ["...", "..."],
    ["Réunion", "Réunion"],
  ])("%j → %j", (input, expected) => {
    expect(sanitizeFileName(input)).toBe(expected);
  });
});

describe("pathKey", () => {
  const decomposed = "TolvarNotes/Ide\u0301es.md";
  const composed = "TolvarNotes/Id\u00e9es.md";
  it.each([
    [decomposed, composed, true, true],
    [decomposed, composed, false, true],
    ["TolvarNotes/Idées.md", "TolvarNotes/idées.md", true, true],
    // a case-sensitive disk keeps both files, so they must not share a key
    ["TolvarNotes/Idées.md", "TolvarNotes/idées.md", false, false],
  ])("%j vs %j (fold %s) same key: %s", (a, b, fold, same) => {
    expect(pathKey(a, fold) === pathKey(b, fold)).toBe(same);
  });
});

describe("contentHash", () => {
  it.each([
    ["", "5381:0"],
    ["abc", "193485963:3"],
    ["a", `${5381 * 33 + 97}:1`],
    // past 2^32: the value wraps and is read unsigned
    ["Tolvar Notes", "3192482694:12"],
    ["# Réunion\n\n- [ ] point", "3601944239:22"],
    // wraps modulo 2^32 and reads unsigned; "é" is one code unit, "😀" two
    ["é😀", ((((5381 * 33 + 0xe9) * 33 + 0xd83d) * 33 + 0xde00) >>> 0) + ":3"],
  ])("%j → %s", (text, expected) => {
    expect(contentHash(text)).toBe(expected);
  });

  it("stays a 32-bit value on long texts and tells close texts apart", () => {
    const long = "x".repeat(100_000);
    const [h, len] = contentHash(long).split(":");
    expect(Number(h)).toBeGreaterThanOrEqual(0);
    expect(Number(h)).toBeLessThan(2 ** 32);
    expect(len).toBe("100000");
    expect(contentHash("ab")).not.toBe(contentHash("ba"));
  });
});

describe("mirror paths", () => {
  const folders: Record<string, { name: string; parentId: string | null }> = {
    top: { name: "Projets: 2024", parentId: null },
    sub: { name: "..", parentId: "top" },
    loopA: { name: "A", parentId: "loopB" },
    loopB: { name: "B", parentId: "loopA" },
  };
  // the store's breadcrumb: names from the top down, stopping at a missing or already seen folder
  const crumb = (id: string | null) => {
    const names: string[] = [];
    const seen = new Set<string>();
    while (id && folders[id] && !seen.has(id)) {
      seen.add(id);
      names.unshift(folders[id].name);
      id = folders[id].parentId;
    }
    return names;
  };

  it.each([
    [{ title: "Réunion", folderId: null }, "TolvarNotes/Réunion.md"],
    [{ title: "a: b/c", folderId: "top" }, "TolvarNotes/Projets- 2024/a- b-c.md"],
    [{ title: "  ", folderId: "sub" }, "TolvarNotes/Projets- 2024/note/note.md"],
    [{ title: "x", folderId: "missing" }, "TolvarNotes/x.md"],
    [{ title: "x", folderId: "loopA" }, "TolvarNotes/B/A/x.md"],
  ])("note %j → %s", (note, expected) => {
    expect(mirrorNotePath(note, crumb)).toBe(expected);
  });

  it("folder directories follow the chain, cut short by a cycle", () => {
    expect(mirrorFolderPath({ id: "sub" }, crumb)).toBe("TolvarNotes/Projets- 2024/note");
    expect(mirrorFolderPath({ id: "loopB" }, crumb)).toBe("TolvarNotes/A/B");
  });
});

describe("records", () => {
  const storage = (values: Record<string, string>) => {
    const map = new Map(Object.entries(values));
    return {
      map,
      getItem: (k: string) => map.get(k) ?? null,
      setItem: (k: string, v: string) => void map.set(k, v),
    };
  };

  it("reads objects, older plain-hash entries, and drops everything else", () => {
    const s = storage({
      [mirrorFilesKey]: JSON.stringify({
        "tolvarnotes/a.md": { h: "1:1", m: 5, s: 10 },
        "tolvarnotes/legacy.md": "77:3",
        "tolvarnotes/n.md": 42,
        "tolvarnotes/null.md": null,
        "tolvarnotes/partial.md": { h: "9:9" },
      }),
      [mirrorDirsKey]: JSON.stringify({ "tolvarnotes/x": "TolvarNotes/X", bad: 3 }),
    });
    expect(Object.fromEntries(loadSyncedFiles(s))).toEqual({
      "tolvarnotes/a.md": { h: "1:1", m: 5, s: 10 },
      "tolvarnotes/legacy.md": { h: "77:3", m: 0, s: -1 },
      "tolvarnotes/partial.md": { h: "9:9", m: 0, s: -1 },
    });
    expect(Object.fromEntries(loadSyncedDirs(s))).toEqual({ "tolvarnotes/x": "TolvarNotes/X" });
  });

  it.each([["not json"], ["[1,2]"], ["\"text\""], ["null"]])("unreadable %j counts as empty", (raw) => {
    const s = storage({ [mirrorFilesKey]: raw, [mirrorDirsKey]: raw });
    expect(loadSyncedFiles(s).size).toBe(0);
    expect(loadSyncedDirs(s).size).toBe(0);
  });

  it("saves both and round-trips; a refusing storage reports failure", () => {
    const s = storage({});
    const files = new Map([["k.md", { h: "1:2", m: 3, s: 4 }]]);
    const dirs = new Map([["k", "K"]]);
    expect(saveMirrorRecords(s, files, dirs)).toBe(true);
    expect(loadSyncedFiles(s)).toEqual(files);
    expect(loadSyncedDirs(s)).toEqual(dirs);
    const full = { getItem: () => null, setItem: () => { throw new Error("QuotaExceededError"); } };
    expect(saveMirrorRecords(full, files, dirs)).toBe(false);
  });
});

describe("names longer than a directory entry holds", () => {
  const bytes = (s: string) => new TextEncoder().encode(s).length;
  it.each([
    ["plain letters", "a".repeat(300)],
    ["accented letters (two bytes each)", "é".repeat(200)],
    ["emoji (four bytes, two UTF-16 units)", "🙂".repeat(100)],
    ["a decomposed letter where the cut falls", "a".repeat(243) + "e\u0301".repeat(20)],
  ])("%s: cut at a whole character under 255 bytes, \".md\" kept, the same every time", (_, title) => {
    const name = noteFileName(title);
    expect(bytes(name)).toBeLessThanOrEqual(255);
    expect(name.endsWith(".md")).toBe(true);
    expect(name).toBe(noteFileName(title));
    expect(name.normalize("NFC").startsWith(name.slice(0, 10).normalize("NFC"))).toBe(true);
    expect(title.startsWith(name.slice(0, name.lastIndexOf(" ~")))).toBe(true);
    expect(new TextDecoder("utf-8", { fatal: true }).decode(new TextEncoder().encode(name))).toBe(name);
  });

  it("two long titles sharing their start get two names; short ones are untouched", () => {
    const start = "Compte rendu ".repeat(30);
    expect(noteFileName(start + "janvier")).not.toBe(noteFileName(start + "février"));
    expect(noteFileName("Réunion")).toBe("Réunion.md");
    expect(dirName("x".repeat(255))).toBe("x".repeat(255));
    expect(bytes(dirName("x".repeat(256)))).toBeLessThanOrEqual(255);
  });

  it("a cut never separates a letter from its combining accent", () => {
    const name = noteFileName("a".repeat(243) + "e\u0301".repeat(20));
    expect(/\p{M}/u.test(name[0])).toBe(false);
    const stem = name.slice(0, name.lastIndexOf(" ~"));
    expect(stem.endsWith("e")).toBe(false);
  });
});
