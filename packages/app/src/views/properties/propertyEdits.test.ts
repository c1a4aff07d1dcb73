import "fake-indexeddb/auto";
import { beforeEach, describe, expect, test, vi } from "vitest";
import {
  contentsMap, createNote, foldersMap, getNote, getNoteContent, getNoteText, notesMap, parseFrontmatter, workspaceDoc,
  type NoteRecord, type PropertyEdit,
} from "../../store";
import {
  addedProperty, editProperty, foldForSearch, isLinkMode, linkChipTarget, linkChipText, noteSuggestions, propertyName,
  repairProperties, suggestionQuery, suggestionsFor,
} from "./propertyEdits";

beforeEach(() => {
  workspaceDoc.transact(() => {
    notesMap.clear();
    foldersMap.clear();
    contentsMap.clear();
  });
});

const block = "---\nstatut: brouillon\n# une remarque\npriorité: 2\nliens:\n  - \"[[Plan]]\"\n---\nCorps\n";
const entriesOf = (text: string) => parseFrontmatter(text).entries;

/** Applies an edit to a note's text the way the panel does, and answers the new text. */
function edited(text: string, edit: PropertyEdit | null): string {
  const id = createNote({ content: text });
  if (edit) editProperty(id, edit);
  return getNoteContent(id);
}
const rename = (index: number, key: string, text: string): PropertyEdit | null => {
  const to = propertyName(text);
  return to === null ? null : { kind: "rename", index, key, to };
};

describe("property edits change the lines of one property", () => {
  test.each([
    {
      name: "a new value keeps the raw line between the two properties",
      edit: { kind: "value", index: 0, key: "statut", value: "publié" } as PropertyEdit,
      text: "---\nstatut: publié\n# une remarque\npriorité: 2\nliens:\n  - \"[[Plan]]\"\n---\nCorps\n",
    },
    {
      name: "editing the property after the raw line keeps it too",
      edit: { kind: "value", index: 2, key: "priorité", value: 3 } as PropertyEdit,
      text: "---\nstatut: brouillon\n# une remarque\npriorité: 3\nliens:\n  - \"[[Plan]]\"\n---\nCorps\n",
    },
    {
      name: "renaming trims the new key",
      edit: rename(0, "statut", "  état "),
      text: "---\nétat: brouillon\n# une remarque\npriorité: 2\nliens:\n  - \"[[Plan]]\"\n---\nCorps\n",
    },
    {
      name: "a blank new key writes nothing",
      edit: rename(0, "statut", "   "),
      text: block,
    },
    {
      name: "removing a property leaves the others and the raw line",
      edit: { kind: "remove", index: 2, key: "priorité" } as PropertyEdit,
      text: "---\nstatut: brouillon\n# une remarque\nliens:\n  - \"[[Plan]]\"\n---\nCorps\n",
    },
    {
      name: "a new property goes after the raw lines, at the end",
      edit: addedProperty(" fait ", "checkbox"),
      text: "---\nstatut: brouillon\n# une remarque\npriorité: 2\nliens:\n  - \"[[Plan]]\"\nfait: false\n---\nCorps\n",
    },
    {
      name: "a blank name adds nothing",
      edit: addedProperty("  ", "text"),
      text: block,
    },
    {
      name: "a list item appended is written in the canonical form",
      edit: { kind: "value", index: 3, key: "liens", value: ["[[Plan]]", "[[Budget]]"] } as PropertyEdit,
      text: "---\nstatut: brouillon\n# une remarque\npriorité: 2\nliens:\n  - \"[[Plan]]\"\n  - \"[[Budget]]\"\n---\nCorps\n",
    },
  ])("$name", ({ edit, text }) => {
    expect(edited(block, edit)).toBe(text);
  });

  test.each([
    { name: "text", type: "text" as const, line: 'statut: ""' },
    { name: "date starts as an empty text", type: "date" as const, line: 'échéance: ""' },
    { name: "number", type: "number" as const, line: "n: 0" },
    { name: "list", type: "list" as const, line: "tags: []" },
  ])("adding to a note without a block inserts a whole block ($name)", ({ type, line }) => {
    const key = line.slice(0, line.indexOf(":"));
    expect(edited("Corps", addedProperty(key, type))).toBe(`---\n${line}\n---\nCorps`);
  });

  test("removing the last property keeps the fences, and the next property goes between them", () => {
    const emptied = edited("---\nseul: 1\n---\nCorps", { kind: "remove", index: 0, key: "seul" });
    expect(emptied).toBe("---\n---\nCorps");
    expect(edited(emptied, addedProperty("n", "number"))).toBe("---\nn: 0\n---\nCorps");
  });

  test("a date typed into a text row makes it a date row; clearing a date makes it a text row", () => {
    const withDate = edited('---\nquand: ""\n---\n', { kind: "value", index: 0, key: "quand", value: "2026-12-15" });
    expect(withDate).toBe("---\nquand: 2026-12-15\n---\n");
    expect(entriesOf(withDate)[0]).toEqual({ kind: "prop", prop: { key: "quand", value: "2026-12-15" } });
    expect(edited(withDate, { kind: "value", index: 0, key: "quand", value: null })).toBe("---\nquand:\n---\n");
  });

  test("writing the same value again still moves updatedAt; a note without text is never written", () => {
    const id = createNote({ content: "---\nn: 4\n---\n" });
    notesMap.get(id)!.set("updatedAt", 1000);
    editProperty(id, { kind: "value", index: 0, key: "n", value: 4 });
    expect(getNoteContent(id)).toBe("---\nn: 4\n---\n");
    expect(getNote(id)!.updatedAt).toBeGreaterThan(1000);

    const bare = createNote({ title: "Sans texte" });
    contentsMap.delete(bare);
    const updates: unknown[] = [];
    const count = () => updates.push(1);
    workspaceDoc.on("update", count);
    editProperty(bare, { kind: "add", key: "a", value: 1 });
    workspaceDoc.off("update", count);
    expect(updates).toEqual([]);
    expect(contentsMap.has(bare)).toBe(false);
  });

  test("the property is found again in the text as it is when the edit is written", () => {
    const id = createNote({ content: "---\na: 1\n---\nCorps" });
    workspaceDoc.transact(() => contentsMap.get(id)!.insert(4, "b: 2\n")); // an edit from elsewhere
    editProperty(id, { kind: "value", index: 0, key: "a", value: 5 });
    expect(getNoteContent(id)).toBe("---\nb: 2\na: 5\n---\nCorps");
    // Renamed elsewhere meanwhile: setting the old name's value adds it rather than touching another line.
    workspaceDoc.transact(() => {
      contentsMap.get(id)!.delete(9, 1);
      contentsMap.get(id)!.insert(9, "c");
    });
    editProperty(id, { kind: "value", index: 1, key: "a", value: 6 });
    expect(getNoteContent(id)).toBe("---\nb: 2\nc: 5\na: 6\n---\nCorps");
    editProperty(id, { kind: "remove", index: 0, key: "zz" });
    expect(getNoteContent(id)).toBe("---\nb: 2\nc: 5\na: 6\n---\nCorps");
  });

  test.each([
    ["a:b", '---\n"a:b": x\n---\n'],
    ["-tiret", '---\n"-tiret": x\n---\n'],
    ['"guillemets"', '---\n"\\"guillemets\\"": x\n---\n'],
    ["#dièse", "---\n#dièse: x\n---\n"],
  ])("a name like %j is written so that it reads back as itself", (name, text) => {
    const written = edited("---\nnom: x\n---\n", rename(0, "nom", name));
    expect(written).toBe(text);
    expect(entriesOf(written)).toEqual([{ kind: "prop", prop: { key: name, value: "x" } }]);
  });
});

describe("note suggestions for list properties", () => {
  test.each([
    { key: "liens", items: [], field: "pla", mode: true },
    { key: "Links", items: [], field: "pla", mode: true },
    { key: "mes-liens", items: [], field: "pla", mode: true },
    { key: "lienage", items: [], field: "pla", mode: false },
    { key: "mots", items: [], field: "pla", mode: false },
    { key: "mots", items: [], field: "[[pla", mode: true },
    { key: "mots", items: ["[[Plan]]"], field: "pla", mode: true },
    { key: "liens", items: ["[[Plan]]", "texte"], field: "pla", mode: false },
  ])("link mode for key $key, items $items, field $field: $mode", ({ key, items, field, mode }) => {
    expect(isLinkMode(key, items, field)).toBe(mode);
  });

  test.each([
    ["[[Éléph]]", "eleph"],
    ["[[ Réu ]", "reu"],
    ["  CAFÉ  ", "cafe"],
  ])("query of %j is %j", (field, query) => {
    expect(suggestionQuery(field)).toBe(query);
    expect(foldForSearch("Éléphant Réunion Café")).toBe("elephant reunion cafe");
  });

  test("live notes whose folded title holds the query, newest first, at most six, from three letters", () => {
    const notes = [
      ...Array.from({ length: 8 }, (_x, i) => ({ id: `r${i}`, title: `Réunion ${i}`, archived: false, updatedAt: 100 + i })),
      { id: "old", title: "Reunion archivée", archived: true, updatedAt: 999 },
      { id: "other", title: "Budget", archived: false, updatedAt: 500 },
    ] as NoteRecord[];
    expect(noteSuggestions("reunion", notes).map((n) => n.id)).toEqual(["r7", "r6", "r5", "r4", "r3", "r2"]);
    expect(noteSuggestions(suggestionQuery("RÉU"), notes)).toHaveLength(6);
    expect(noteSuggestions("re", notes)).toEqual([]);
  });

  test("the notes are listed only once the query has three letters", () => {
    const notes = vi.fn(() => [{ id: "a", title: "Réunion", archived: false, updatedAt: 1 }] as NoteRecord[]);
    expect([suggestionsFor("", notes), suggestionsFor("re", notes)]).toEqual([[], []]);
    expect(notes).not.toHaveBeenCalled();
    expect(suggestionsFor("reu", notes).map((n) => n.id)).toEqual(["a"]);
    expect(notes).toHaveBeenCalledTimes(1);
  });

  test.each([
    ["[[Plan]]", "Plan", "Plan"],
    [" [[Plan|le plan]] ", "Plan|le plan", "Plan"],
    ["[[ Budget 2027 |b]]", " Budget 2027 |b", "Budget 2027"],
  ])("link chip %j shows %j and opens %j", (item, shown, target) => {
    expect(linkChipText(item)).toBe(shown);
    expect(linkChipTarget(item)).toBe(target);
  });
});

describe("folding a key that stands twice keeps the dropped value in the history first", () => {
  const twice = "---\na: 10\nb: x\na: 20\n---\nCorps";

  test("the text with both values is kept, then the later line goes", async () => {
    const id = createNote({ content: twice });
    const keep = vi.fn(async () => true);
    await repairProperties(id, keep);
    expect(keep).toHaveBeenCalledWith(id, twice);
    expect(getNoteContent(id)).toBe("---\na: 10\nb: x\n---\nCorps");
  });

  test("when the history cannot keep it, nothing is folded", async () => {
    const id = createNote({ content: twice });
    await repairProperties(id, async () => false);
    expect(getNoteContent(id)).toBe(twice);
  });

  test("a value that arrives while the history writes is kept too before the fold", async () => {
    const id = createNote({ content: twice });
    const kept: string[] = [];
    const keep = vi.fn(async (_id: string, text: string) => {
      kept.push(text);
      // Another device sets the second line's value meanwhile.
      if (kept.length === 1) getNoteText(id)!.insert(twice.indexOf("a: 20") + 5, "5");
      return true;
    });
    await repairProperties(id, keep);
    expect(kept).toEqual([twice, twice.replace("a: 20", "a: 205")]);
    expect(getNoteContent(id)).toBe("---\na: 10\nb: x\n---\nCorps");
  });

  test("list items left under no key are kept in the history first, then go", async () => {
    const orphaned = "---\n  - y\nb: 1\n---\nCorps";
    const id = createNote({ content: orphaned });
    const keep = vi.fn(async () => true);
    await repairProperties(id, keep);
    expect(keep).toHaveBeenCalledWith(id, orphaned);
    expect(getNoteContent(id)).toBe("---\nb: 1\n---\nCorps");
  });

  test("repeats equal to the kept line fold without a history entry", async () => {
    const id = createNote({ content: "---\na: 1\n---\n---\na: 1\n---\nCorps" });
    const keep = vi.fn(async () => true);
    await repairProperties(id, keep);
    expect(keep).not.toHaveBeenCalled();
    expect(getNoteContent(id)).toBe("---\na: 1\n---\nCorps");
  });
});
