import { describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { contentsMap, getNote, getNoteContent, getNoteText, listNotes, notesMap, setNoteContent, workspaceDoc } from ".";
import { createNoteInPieces, TextPiecesLost } from "./notesInPieces";
import { textPieceStarts } from "./textPieces";

const utf8 = (s: string) => new TextEncoder().encode(s).byteLength;
const pair = "\u{1F600}"; // two UTF-16 units

describe("textPieceStarts", () => {
  it.each([
    { name: "an empty text", text: "", size: 4, starts: [] },
    { name: "a text shorter than a piece", text: "abc", size: 4, starts: [0] },
    { name: "exact pieces", text: "abcdefgh", size: 4, starts: [0, 4] },
    { name: "a last short piece", text: "abcdefghij", size: 4, starts: [0, 4, 8] },
    { name: "a pair across a cut", text: `abc${pair}defgh`, size: 4, starts: [0, 5, 9] },
    { name: "a pair right after a cut", text: `abcd${pair}efg`, size: 4, starts: [0, 4, 8] },
    { name: "pairs only", text: pair.repeat(4), size: 3, starts: [0, 4] },
  ])("cuts $name without splitting a surrogate pair", ({ text, size, starts }) => {
    const got = textPieceStarts(text, size);
    expect(got).toEqual(starts);
    for (const at of got.slice(1)) expect(text.charCodeAt(at - 1) >= 0xd800 && text.charCodeAt(at - 1) <= 0xdbff).toBe(false);
  });
});

/** Every update the workspace emits while `run` goes, and the note count each time the page gets its turn. */
async function watched<T>(run: (pause: () => Promise<void>) => Promise<T>) {
  const updates: Uint8Array[] = [];
  const onUpdate = (u: Uint8Array) => void updates.push(u);
  const notesAtPauses: number[] = [];
  workspaceDoc.on("update", onUpdate);
  try {
    const result = await run(async () => void notesAtPauses.push(listNotes().length));
    return { result, updates, notesAtPauses };
  } finally {
    workspaceDoc.off("update", onUpdate);
  }
}

const place = (title = "Longue", folderId: string | null = null) => () => ({ title, folderId });

describe("createNoteInPieces", () => {
  it.each([
    ["plain text", "# Longue\n\n" + "une ligne de texte, écrite ailleurs\n".repeat(400)],
    ["pairs across every cut", pair.repeat(3000)],
    ["a text of one piece", "court"],
  ])("makes the note with its whole text (%s), no update carrying more than a piece", async (_, content) => {
    const pieceChars = 1000;
    const before = listNotes().length;
    const made = vi.fn();
    const { result: id, updates, notesAtPauses } = await watched((pause) =>
      createNoteInPieces({ content, place: place(), made }, { pieceChars, pause }),
    );
    expect(getNoteContent(id)).toBe(content);
    expect(getNoteText(id)!.toString()).toBe(content);
    expect(getNote(id)).toMatchObject({ title: "Longue", folderId: null, archived: false });
    expect(made).toHaveBeenCalledExactlyOnceWith(id);
    // No view saw the note before its whole text was in: the record came last.
    expect(notesAtPauses.every((n) => n === before)).toBe(true);
    const pieceBytes = Math.max(...textPieceStarts(content, pieceChars).map((at) => utf8(content.slice(at, at + pieceChars + 1))));
    for (const u of updates) expect(u.byteLength).toBeLessThan(pieceBytes + 400);
    // The pieces together are the text once: no piece re-sends the ones before it.
    expect(updates.reduce((sum, u) => sum + u.byteLength, 0)).toBeLessThan(utf8(content) + 400 * updates.length);
    // A replica that takes the same updates holds the same text.
    const replica = new Y.Doc();
    Y.applyUpdate(replica, Y.encodeStateAsUpdate(workspaceDoc));
    expect((replica.getMap("contents").get(id) as Y.Text).toString()).toBe(content);
  });

  it.each([
    ["removed", (id: string) => workspaceDoc.transact(() => contentsMap.delete(id))],
    ["replaced", (id: string) => workspaceDoc.transact(() => contentsMap.set(id, new Y.Text("autre")))],
  ])("stops, making no note, when the text is %s meanwhile", async (_, meddle) => {
    const before = listNotes().length;
    let pauses = 0;
    const pause = async () => {
      if (++pauses === 2) {
        const [id] = [...contentsMap.keys()].filter((k) => !notesMap.has(k));
        meddle(id);
      }
    };
    await expect(createNoteInPieces({ content: "x".repeat(5000), place: place() }, { pieceChars: 1000, pause })).rejects.toBeInstanceOf(TextPiecesLost);
    expect(listNotes().length).toBe(before);
  });

  it("leaves no text behind when placing the note fails", async () => {
    const texts = contentsMap.size;
    const fail = () => {
      throw new Error("dossier introuvable");
    };
    await expect(createNoteInPieces({ content: "y".repeat(3000), place: fail }, { pieceChars: 1000, pause: async () => {} })).rejects.toThrow("dossier introuvable");
    expect(contentsMap.size).toBe(texts);
  });
});

describe("a text left half-way by an earlier session", () => {
  const memoryLedger = (ids: string[]) => ({ ids, read: () => [...ids], write: (next: string[]) => void ids.splice(0, ids.length, ...next) });

  it("is removed when the next long text goes in; a text whose note was made stays", async () => {
    const stray = "texte-a-moitie";
    const finished = "texte-fini";
    workspaceDoc.transact(() => {
      contentsMap.set(stray, new Y.Text("la moitié d'un long"));
      contentsMap.set(finished, new Y.Text("entier"));
      notesMap.set(finished, new Y.Map([["id", finished], ["title", "Fini"]]));
    });
    const ledger = memoryLedger([stray, finished]);
    let during: string[] = [];
    const id = await createNoteInPieces(
      { content: "w".repeat(2500), place: place() },
      { pieceChars: 1000, ledger, pause: async () => void (during = [...ledger.ids]) },
    );
    expect(contentsMap.has(stray)).toBe(false);
    expect(getNoteContent(finished)).toBe("entier");
    // While its pieces go in, the new text is on the ledger; once its note is made, nothing is.
    expect(during).toEqual([id]);
    expect(ledger.ids).toEqual([]);
  });

  it("is struck off the ledger when its import fails", async () => {
    const ledger = memoryLedger([]);
    await expect(
      createNoteInPieces({ content: "v".repeat(2500), place: () => { throw new Error("non"); } }, { pieceChars: 1000, ledger, pause: async () => {} }),
    ).rejects.toThrow("non");
    expect(ledger.ids).toEqual([]);
  });
});

describe("reading a note made in pieces", () => {
  const make = (content: string) => createNoteInPieces({ content, place: place() }, { pieceChars: 1000, pause: async () => {} });

  it("gives the string it was made from, without joining its pieces again", async () => {
    const content = "z".repeat(4500);
    const id = await make(content);
    const joins = vi.spyOn(Y.Text.prototype as { toString(): string }, "toString");
    try {
      expect(getNoteContent(id)).toBe(content);
      expect(joins).not.toHaveBeenCalled();
    } finally {
      joins.mockRestore();
    }
  });

  it.each([
    ["a local edit", (id: string) => getNoteText(id)!.insert(10, "ÉDIT"), (c: string) => c.slice(0, 10) + "ÉDIT" + c.slice(10)],
    ["a whole replacement", (id: string) => setNoteContent(id, "nouveau"), () => "nouveau"],
    [
      "an update from a replica",
      (id: string) => {
        const replica = new Y.Doc();
        Y.applyUpdate(replica, Y.encodeStateAsUpdate(workspaceDoc));
        (replica.getMap("contents").get(id) as Y.Text).delete(0, 5);
        Y.applyUpdate(workspaceDoc, Y.encodeStateAsUpdate(replica, Y.encodeStateVector(workspaceDoc)));
      },
      (c: string) => c.slice(5),
    ],
  ])("follows %s", async (_, change, expected) => {
    const content = "abcdefghijklmnopqrstuvwxyz".repeat(200);
    const id = await make(content);
    change(id);
    expect(getNoteContent(id)).toBe(expected(content));
  });

  it("is seen changed by the observers of a transaction that changed its record first", async () => {
    const content = "r".repeat(3000);
    const id = await make(content);
    const record = notesMap.get(id)!;
    let seen = "";
    const observer = () => void (seen = getNoteContent(id));
    record.observe(observer);
    try {
      workspaceDoc.transact(() => {
        record.set("updatedAt", Date.now());
        getNoteText(id)!.insert(0, "?");
      });
    } finally {
      record.unobserve(observer);
    }
    expect(seen).toBe("?" + content);
  });

  it("sees a change inside the transaction that makes it", async () => {
    const content = "q".repeat(3000);
    const id = await make(content);
    let inside = "";
    workspaceDoc.transact(() => {
      getNoteText(id)!.insert(0, "!");
      inside = getNoteContent(id);
    });
    expect(inside).toBe("!" + content);
  });
});
