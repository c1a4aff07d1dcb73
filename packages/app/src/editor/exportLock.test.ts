// @vitest-environment jsdom
import "./testSupport";
import { afterEach, describe, expect, test } from "vitest";
import * as Y from "yjs";
import { setExportProgress } from "../pdf/exportProgress";
import { mountEditor, remoteOrigin } from "./testSupport";

const running = { running: true, page: 0, pages: 0, saving: false };

afterEach(() => setExportProgress(null));

function noteText(initial: string): Y.Text {
  return new Y.Doc().getMap<Y.Text>("contents").set("n1", new Y.Text(initial));
}

/** Typing as the browser reports it: the editor reads a DOM edit only when its content is editable. */
function keysReach(editor: ReturnType<typeof mountEditor>): boolean {
  return editor.view.contentDOM.getAttribute("contenteditable") === "true" && !editor.view.state.readOnly;
}

describe("the editor during a PDF export", () => {
  test("takes no keys while the export runs and gives the focus back after", async () => {
    const text = noteText("Compte rendu");
    const editor = mountEditor(text);
    editor.view.focus();
    expect(keysReach(editor)).toBe(true);

    setExportProgress(running);
    expect(keysReach(editor)).toBe(false);
    expect(editor.view.hasFocus).toBe(false);
    setExportProgress({ ...running, saving: true });
    expect(keysReach(editor)).toBe(false);

    setExportProgress(null);
    expect(keysReach(editor)).toBe(true);
    expect(editor.view.hasFocus).toBe(true);
    expect(text.toString()).toBe("Compte rendu");
    editor.destroy();
  });

  test("still shows changes made elsewhere meanwhile", () => {
    const text = noteText("Compte rendu");
    const editor = mountEditor(text);
    setExportProgress(running);
    text.doc!.transact(() => text.insert(text.length, " ajouté ailleurs"), remoteOrigin);
    expect(editor.view.state.doc.toString()).toBe("Compte rendu ajouté ailleurs");
    setExportProgress(null);
    editor.destroy();
  });

  test("an editor opened during an export starts locked; one focused elsewhere keeps its place", async () => {
    setExportProgress(running);
    const editor = mountEditor(noteText("x"));
    await Promise.resolve();
    expect(keysReach(editor)).toBe(false);
    const field = document.body.appendChild(document.createElement("input"));
    field.focus();
    setExportProgress(null);
    expect(keysReach(editor)).toBe(true);
    expect(document.activeElement).toBe(field);
    editor.destroy();
  });
});
