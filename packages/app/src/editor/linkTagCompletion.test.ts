// @vitest-environment jsdom
import { acceptCompletion, CompletionContext, currentCompletions, setSelectedCompletion, startCompletion } from "@codemirror/autocomplete";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { contentsMap, createNote, notesMap, updateNote, workspaceDoc } from "../store";
import type { NoteEditorInstance } from "./createNoteEditor";
import type { EditorWorkspace } from "./editorWorkspace";
import { linkTagCompletionSource } from "./linkTagCompletion";
import { linkedReplicas, mountEditor, typeAt } from "./testSupport";

// The machine may be busy: give asynchronous results room, they still have to come.

let editor: NoteEditorInstance | null = null;
beforeEach(() => {
  workspaceDoc.transact(() => {
    notesMap.clear();
    contentsMap.clear();
  });
  createNote({ title: "Été", content: "#voyage et #2024 et mot#collé" });
  createNote({ title: "alpha", content: "(#projet/tolvar) fin" });
  createNote({ title: "alpha", content: "" });
  const archived = createNote({ title: "Archive", content: "#ancien" });
  updateNote(archived, { archived: true });
});
afterEach(() => {
  editor?.destroy();
  editor = null;
});

function labels(doc: string, explicit: boolean): string[] | null {
  const state = mountEditorOn(doc).state;
  const result = linkTagCompletionSource(new CompletionContext(state, doc.length, explicit));
  return result ? [...new Set(result.options.map((o) => o.label))].sort() : null;
}

function mountEditorOn(doc: string) {
  editor = mountEditor(linkedReplicas(doc).text);
  editor.view.dispatch({ selection: { anchor: doc.length } });
  return editor.view;
}

describe("what the link and tag source offers", () => {
  test.each([
    ["titles of live notes after [[, even unasked", "voir [[", false, ["alpha", "Été"]],
    ["still after a partial title", "[[al", false, ["alpha", "Été"]],
    ["nothing once the link is closed", "[[alpha]] ", false, null],
    ["no tags unless asked", "#", false, null],
    ["tags of live notes on request, digits-only names and glued ones left out", "#", true, ["projet/tolvar", "voyage"]],
    ["after an opening parenthesis", "(#pro", true, ["projet/tolvar", "voyage"]],
    ["never for a # glued to a word", "mot#", true, null],
  ])("%s", (_name, doc, explicit, expected) => {
    expect(labels(doc, explicit)).toEqual(expected);
  });

  test("tags follow the notes between requests", () => {
    expect(labels("#", true)).toEqual(["projet/tolvar", "voyage"]);
    editor?.destroy();
    const added = createNote({ title: "Nouvelle", content: "#nouveau" });
    expect(labels("#", true)).toEqual(["nouveau", "projet/tolvar", "voyage"]);
    editor?.destroy();
    updateNote(added, { archived: true });
    expect(labels("#", true)).toEqual(["projet/tolvar", "voyage"]);
  });

  test("no live note, no list", () => {
    workspaceDoc.transact(() => notesMap.clear());
    expect(labels("[[", false)).toBeNull();
  });

  test("an editor given a workspace of its own offers that one's titles and tags, not the page's", () => {
    const own: EditorWorkspace = {
      listNotes: () => [{ id: "x", title: "Ailleurs", folderId: null, pinned: false, favorite: false, archived: false, createdAt: 0, updatedAt: 0 }],
      listLiveTags: () => ["propre"],
      storeImageDataUrl: (dataUrl) => dataUrl,
    };
    const offered = (doc: string, explicit: boolean) => {
      editor?.destroy();
      editor = mountEditor(linkedReplicas(doc).text, { workspace: own });
      const result = linkTagCompletionSource(new CompletionContext(editor.view.state, doc.length, explicit));
      return result?.options.map((o) => o.label);
    };
    expect(offered("[[", false)).toEqual(["Ailleurs"]);
    expect(offered("#", true)).toEqual(["propre"]);
  });
});

describe("choosing an option in the editor", () => {
  async function pick(view: ReturnType<typeof mountEditorOn>, label: string) {
    await vi.waitFor(() => expect(currentCompletions(view.state).map((c) => c.label)).toContain(label));
    // Select the option, then accept it the way Enter does (the list takes keys after a short delay).
    view.dispatch({ effects: setSelectedCompletion(currentCompletions(view.state).findIndex((c) => c.label === label)) });
    await new Promise((r) => setTimeout(r, 120));
    expect(acceptCompletion(view)).toBe(true);
  }

  test("a title typed after [[ with bracket closing's ]] ends in exactly one ]]", async () => {
    const view = mountEditorOn("Voir ");
    typeAt(editor!, 5, "[[");
    view.dispatch({ changes: { from: 7, insert: "]]" }, selection: { anchor: 7 } });
    typeAt(editor!, 7, "É");
    await pick(view, "Été");
    expect(view.state.doc.toString()).toBe("Voir [[Été]]");
    expect(view.state.selection.main.head).toBe(view.state.doc.length);
  });

  test("a requested tag replaces what was typed of it", async () => {
    const view = mountEditorOn("Sujet #voy");
    startCompletion(view);
    await pick(view, "voyage");
    expect(view.state.doc.toString()).toBe("Sujet #voyage");
  });

  test("the list is fuzzy: another case finds a title, letters without accents do not", async () => {
    const view = mountEditorOn("");
    typeAt(editor!, 0, "[[ALP");
    await vi.waitFor(() => expect(currentCompletions(view.state).map((c) => c.label)).toEqual(["alpha"]));
    typeAt(editor!, 5, "]");
    await vi.waitFor(() => expect(currentCompletions(view.state)).toEqual([]));
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: "" } });
    typeAt(editor!, 0, "[[");
    await vi.waitFor(() => expect(currentCompletions(view.state).map((c) => c.label)).toContain("Été"));
    typeAt(editor!, 2, "ete");
    await vi.waitFor(() => expect(currentCompletions(view.state).map((c) => c.label)).not.toContain("Été"));
  });
});
