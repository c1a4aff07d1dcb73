import "fake-indexeddb/auto";
import { beforeEach, describe, expect, test } from "vitest";
import {
  contentsMap, createNote, foldersMap, getNote, getNoteContent, notesMap, parseFrontmatter, workspaceDoc,
  type FrontmatterEntry, type NoteRecord,
} from "../../store";
import {
  foldForSearch, isLinkMode, linkChipTarget, linkChipText, noteSuggestions, suggestionQuery, withAdded, withKey,
  withValue, without, writeProperties,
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
function edited(text: string, edit: (entries: FrontmatterEntry[]) => FrontmatterEntry[] | null): string {
  const id = createNote({ content: text });
  const next = edit(entriesOf(text));
  if (next) writeProperties(id, next);
  return getNoteContent(id);
}

describe("property edits rewrite the block from the current parse", () => {
  test.each([
    {
      name: "a new value keeps the raw line between the two properties",
      edit: (e: FrontmatterEntry[]) => withValue(e, 0, "publié"),
      text: "---\nstatut: publié\n# une remarque\npriorité: 2\nliens:\n  - \"[[Plan]]\"\n---\nCorps\n",
    },
    {
      name: "editing the property after the raw line keeps it too",
      edit: (e: FrontmatterEntry[]) => withValue(e, 2, 3),
      text: "---\nstatut: brouillon\n# une remarque\npriorité: 3\nliens:\n  - \"[[Plan]]\"\n---\nCorps\n",
    },
    {
      name: "renaming trims the new key",
      edit: (e: FrontmatterEntry[]) => withKey(e, 0, "  état "),
      text: "---\nétat: brouillon\n# une remarque\npriorité: 2\nliens:\n  - \"[[Plan]]\"\n---\nCorps\n",
    },
    {
      name: "a blank new key writes nothing",
      edit: (e: FrontmatterEntry[]) => withKey(e, 0, "   "),
      text: block,
    },
    {
      name: "removing a property leaves the others and the raw line",
      edit: (e: FrontmatterEntry[]) => without(e, 2),
      text: "---\nstatut: brouillon\n# une remarque\nliens:\n  - \"[[Plan]]\"\n---\nCorps\n",
    },
    {
      name: "a new property goes after the raw lines, at the end",
      edit: (e: FrontmatterEntry[]) => withAdded(e, " fait ", "checkbox"),
      text: "---\nstatut: brouillon\n# une remarque\npriorité: 2\nliens:\n  - \"[[Plan]]\"\nfait: false\n---\nCorps\n",
    },
    {
      name: "a blank name adds nothing",
      edit: (e: FrontmatterEntry[]) => withAdded(e, "  ", "text"),
      text: block,
    },
    {
      name: "a list item appended is written in the canonical form",
      edit: (e: FrontmatterEntry[]) => withValue(e, 3, ["[[Plan]]", "[[Budget]]"]),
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
    expect(edited("Corps", (e) => withAdded(e, key, type))).toBe(`---\n${line}\n---\nCorps`);
  });

  test("removing the last property removes the block, its two fences included", () => {
    expect(edited("---\nseul: 1\n---\nCorps", (e) => without(e, 0))).toBe("Corps");
  });

  test("a date typed into a text row makes it a date row; clearing a date makes it a text row", () => {
    const withDate = edited('---\nquand: ""\n---\n', (e) => withValue(e, 0, "2026-12-15"));
    expect(withDate).toBe("---\nquand: 2026-12-15\n---\n");
    expect(entriesOf(withDate)[0]).toEqual({ kind: "prop", prop: { key: "quand", value: "2026-12-15" } });
    expect(edited(withDate, (e) => withValue(e, 0, null))).toBe("---\nquand:\n---\n");
  });

  test("writing the same value again still moves updatedAt; a note without text is never written", () => {
    const id = createNote({ content: "---\nn: 4\n---\n" });
    notesMap.get(id)!.set("updatedAt", 1000);
    writeProperties(id, entriesOf(getNoteContent(id)));
    expect(getNoteContent(id)).toBe("---\nn: 4\n---\n");
    expect(getNote(id)!.updatedAt).toBeGreaterThan(1000);

    const bare = createNote({ title: "Sans texte" });
    contentsMap.delete(bare);
    const updates: unknown[] = [];
    const count = () => updates.push(1);
    workspaceDoc.on("update", count);
    writeProperties(bare, [{ kind: "prop", prop: { key: "a", value: 1 } }]);
    workspaceDoc.off("update", count);
    expect(updates).toEqual([]);
    expect(contentsMap.has(bare)).toBe(false);
  });

  test("the block's end is read at the moment of writing, so a block changed meanwhile is replaced whole", () => {
    const id = createNote({ content: "---\na: 1\n---\nCorps" });
    const seen = entriesOf(getNoteContent(id));
    workspaceDoc.transact(() => contentsMap.get(id)!.insert(4, "b: 2\n")); // an edit from elsewhere
    writeProperties(id, withValue(seen, 0, 5));
    expect(getNoteContent(id)).toBe("---\na: 5\n---\nCorps");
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

  test.each([
    ["[[Plan]]", "Plan", "Plan"],
    [" [[Plan|le plan]] ", "Plan|le plan", "Plan"],
    ["[[ Budget 2027 |b]]", " Budget 2027 |b", "Budget 2027"],
  ])("link chip %j shows %j and opens %j", (item, shown, target) => {
    expect(linkChipText(item)).toBe(shown);
    expect(linkChipTarget(item)).toBe(target);
  });
});
