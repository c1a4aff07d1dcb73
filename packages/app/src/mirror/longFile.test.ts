import "fake-indexeddb/auto";
import { describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { getNoteContent, notesMap, workspaceDoc } from "../store";
import { textPieceChars } from "../store/textPieces";
import { longTextChars } from "./importFiles";
import { contentHash } from "./naming";
import { mirrorHarness } from "./testing/harness";

const R = "TolvarNotes";
const longText = "# Longue\n\n" + "une ligne écrite par un autre programme, très longue\n".repeat(Math.ceil((longTextChars * 1.2) / 54));

describe("a very long file coming in", () => {
  it("becomes its note, whole, without one workspace change carrying the whole text", async () => {
    const h = mirrorHarness();
    await h.pass();
    expect(longText.length).toBeGreaterThan(longTextChars);
    h.fs.outside.write(`${R}/Dossier/Longue.md`, longText);

    const updates: number[] = [];
    const onUpdate = (u: Uint8Array) => void updates.push(u.byteLength);
    // Whenever a note appears, whoever hears of it (a view, the search index) finds its whole text.
    const seen: number[] = [];
    const onNotes = () => notesMap.forEach((_, id) => void seen.push(getNoteContent(id).length));
    workspaceDoc.on("update", onUpdate);
    notesMap.observeDeep(onNotes);
    try {
      const report = await h.pass();
      expect(report.notesCreated).toBe(1);
    } finally {
      workspaceDoc.off("update", onUpdate);
      notesMap.unobserveDeep(onNotes);
    }
    // Read back as the string it came as: its pieces are not joined again at every read.
    const joins = vi.spyOn(Y.Text.prototype as { toString(): string }, "toString");
    const note = h.note("Longue");
    joins.mockRestore();
    expect(note.text).toBe(longText);
    expect(joins).not.toHaveBeenCalled();
    expect(h.folderPaths()).toEqual(["Dossier"]);
    expect(Math.max(...updates)).toBeLessThan(2 * textPieceChars);
    expect(seen.filter((n) => n > 0 && n !== longText.length)).toEqual([]);
    // Its record names it, with the file's hash; the next pass finds nothing to do.
    expect(h.state.files.get(`${R}/Dossier/Longue.md`)).toMatchObject({ h: contentHash(longText), n: note.id });
    h.fs.resetCalls();
    const next = await h.pass();
    expect(next.notesCreated + next.notesReplaced).toBe(0);
    expect(h.fs.calls).toMatchObject({ readTextFile: 0, writeTextFile: 0 });
  });
});
