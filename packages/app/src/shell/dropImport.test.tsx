// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import { getNoteContent, listNotes } from "../store";
import { DialogHost } from "../ui/dialogs";
import { importFiles } from "./dropImport";
import { freshWorkspace } from "../testing/replicas";

/** A dropped item whose reading fails, as a folder or an unreadable file does. */
function unreadable(name: string): File {
  const f = new File([""], name);
  Object.defineProperty(f, "text", { value: () => Promise.reject(new DOMException("NotReadableError")) });
  return f;
}
const file = (name: string, text: string) => new File([text], name);

beforeEach(() => {
  freshWorkspace();
  render(<DialogHost />);
});
afterEach(cleanup);

describe("importing dropped files", () => {
  test("a.md, an unreadable b.png and C.TXT: two notes, plural message", async () => {
    let n = 0;
    await act(async () => {
      n = await importFiles([file("a.md", "# A\n"), unreadable("b.png"), file("C.TXT", "texte")]);
    });
    expect(n).toBe(2);
    const notes = listNotes();
    expect(notes.map((x) => x.folderId)).toEqual([null, null]);
    expect(notes.map((x) => getNoteContent(x.id)).sort()).toEqual(["# A\n", "texte"]);
    expect(screen.getByRole("alertdialog", { name: "Import terminé" }).textContent).toContain("2 notes importées.");
  });

  test.each([
    { name: "one note", files: () => [file("x.markdown", "x")], message: "1 note importée.", notes: 1 },
    { name: "only images", files: () => [unreadable("a.png"), file("b.jpg", "")], message: null, notes: 0 },
    { name: "an unreadable Markdown file", files: () => [file("ok.md", "ok"), unreadable("dossier.md")], message: "Aucune note n'a été créée.", notes: 0 },
    { name: "nothing", files: () => [], message: null, notes: 0 },
  ])("$name", async ({ files, message, notes }) => {
    await act(async () => {
      await importFiles(files());
    });
    expect(listNotes()).toHaveLength(notes);
    const dialog = document.querySelector(".dialog-card");
    if (message === null) expect(dialog).toBeNull();
    else expect(dialog!.textContent).toContain(message);
  });
});
