// @vitest-environment jsdom
import "../../editor/testSupport";
import { afterEach, describe, expect, test, vi } from "vitest";
import * as Y from "yjs";
import { createNote, getNoteContent, getNoteText, workspaceDoc } from "../../store";
import { mountEditor } from "../../editor/testSupport";
import type { NoteEditorInstance } from "../../editor/createNoteEditor";
import { applyAnswer, captureTarget, selectionGoneMessage, type ApplyMode } from "./assistantTarget";

vi.setConfig({ testTimeout: 30_000 });

let editor: NoteEditorInstance | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
});

let devicesMade = 0;

/** This page's note and another device holding the same text, exchanging updates only when told. */
function twoDevices(content: string) {
  const noteId = createNote({ content });
  const other = new Y.Doc();
  // Text typed at the very spot the answer goes is ordered by the writers' ids: this page's is the
  // lower one in every run, so the outcome does not depend on the draw (each device has its own id).
  other.clientID = workspaceDoc.clientID + ++devicesMade;
  Y.applyUpdate(other, Y.encodeStateAsUpdate(workspaceDoc));
  const otherText = other.getMap<Y.Text>("contents").get(noteId)!;
  const toOther = () => Y.applyUpdate(other, Y.encodeStateAsUpdate(workspaceDoc, Y.encodeStateVector(other)));
  const fromOther = () => Y.applyUpdate(workspaceDoc, Y.encodeStateAsUpdate(other, Y.encodeStateVector(workspaceDoc)), "remote");
  return { noteId, otherText, toOther, fromOther };
}

type Edit = (t: Y.Text) => void;
const cases: [string, string, Edit, ApplyMode, string][] = [
  [
    "a line added above while the answer streams",
    "Intro\n\nLe [chat dort] ici.\n",
    (t) => t.insert(0, "REMOTE delta\n"),
    "replace",
    "REMOTE delta\nIntro\n\nLe RÉPONSE ici.\n",
  ],
  [
    "text typed right before and right after the selection stays outside it",
    "Le [chat dort] ici.",
    (t) => {
      t.insert(12, "!");
      t.insert(3, "gros ");
    },
    "replace",
    "Le gros RÉPONSE! ici.",
  ],
  [
    "inserting below lands after the selection as it is now",
    "A\n[B]\nC",
    (t) => t.insert(0, "Z\n"),
    "below",
    "Z\nA\nB\n\nRÉPONSE\nC",
  ],
  [
    "the whole note is its body: the properties stay, edited elsewhere too",
    "---\nstatut: brouillon\n---\nCorps du texte|",
    (t) => {
      t.delete(12, 9);
      t.insert(12, "publié");
    },
    "replace",
    "---\nstatut: publié\n---\nRÉPONSE",
  ],
];

describe("the assistant's target follows changes made while the answer streams", () => {
  test.each(cases)("%s", (_name, marked, remoteEdit, mode, expected) => {
    for (const appliedFirst of [false, true]) {
      const from = marked.search(/[[|]/);
      const to = marked.includes("]") ? marked.indexOf("]") - 1 : from;
      const d = twoDevices(marked.replace(/[[\]|]/g, ""));
      editor = mountEditor(getNoteText(d.noteId)!);
      editor.view.dispatch({ selection: { anchor: from, head: to } });
      const target = captureTarget(d.noteId, editor.view);
      if (target.kind === "note") expect(target.text).not.toContain("statut");
      remoteEdit(d.otherText);
      if (!appliedFirst) d.fromOther();
      expect(applyAnswer(" RÉPONSE ", mode, target, d.noteId, editor.view)).toBe(true);
      if (appliedFirst) d.fromOther();
      d.toOther();
      expect(getNoteContent(d.noteId)).toBe(expected);
      expect(d.otherText.toString()).toBe(expected);
      editor.destroy();
      editor = null;
    }
  });

  test("a selection deleted elsewhere is not replaced; inserting below still works there", () => {
    const d = twoDevices("Avant. Le chat dort. Après.");
    editor = mountEditor(getNoteText(d.noteId)!);
    editor.view.dispatch({ selection: { anchor: 7, head: 20 } });
    const target = captureTarget(d.noteId, editor.view);
    d.otherText.delete(6, 14);
    d.fromOther();
    expect(() => applyAnswer("RÉPONSE", "replace", target, d.noteId, editor!.view)).toThrow(selectionGoneMessage);
    expect(getNoteContent(d.noteId)).toBe("Avant. Après.");
    applyAnswer("RÉPONSE", "below", target, d.noteId, editor.view);
    expect(getNoteContent(d.noteId)).toBe("Avant.\n\nRÉPONSE Après.");
  });

  test("without an editor the note's body is sent and replaced, its properties kept", () => {
    const d = twoDevices("---\ntags: [a]\n---\nAncien corps");
    const target = captureTarget(d.noteId, null);
    expect(target).toMatchObject({ kind: "note", text: "Ancien corps" });
    d.otherText.insert(18, "Ajout. ");
    d.fromOther();
    expect(applyAnswer("Nouveau", "replace", target, d.noteId, null)).toBe(true);
    expect(getNoteContent(d.noteId)).toBe("---\ntags: [a]\n---\nNouveau");
    applyAnswer("Suite", "below", target, d.noteId, null);
    expect(getNoteContent(d.noteId)).toBe("---\ntags: [a]\n---\nNouveau\n\nSuite");
  });
});
