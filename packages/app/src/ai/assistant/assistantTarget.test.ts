// @vitest-environment jsdom
import "fake-indexeddb/auto";
import "../../editor/testSupport";
import { afterEach, describe, expect, test, vi } from "vitest";
import * as Y from "yjs";
import { createNote, getNoteContent, getNoteText, workspaceDoc } from "../../store";
import { mountEditor } from "../../editor/testSupport";
import type { NoteEditorInstance } from "../../editor/createNoteEditor";
import { listSnapshots } from "../../history/historyDb";
import {
  applyAnswer, captureTarget, historyFailedMessage, noteChangedMessage, selectionChangedMessage, selectionGoneMessage, type ApplyMode,
} from "./assistantTarget";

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
  [
    "a paragraph another device adds after the whole note survives its replacement",
    "Premier jet|",
    (t) => t.insert(t.length, "\n\nParagraphe d'ailleurs"),
    "replace",
    "RÉPONSE\n\nParagraphe d'ailleurs",
  ],
  [
    "a paragraph another device adds before the note's body survives its replacement",
    "---\nx: 1\n---\nPremier jet|",
    (t) => t.insert(13, "Ajout d'ailleurs\n\n"),
    "replace",
    "---\nx: 1\n---\nAjout d'ailleurs\n\nRÉPONSE",
  ],
];

describe("the assistant's target follows changes made while the answer streams", () => {
  test.each(cases)("%s", async (_name, marked, remoteEdit, mode, expected) => {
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
      const view = editor.view;
      expect(await applyAnswer(" RÉPONSE ", mode, target, d.noteId, () => view)).toBe(true);
      if (appliedFirst) d.fromOther();
      d.toOther();
      expect(getNoteContent(d.noteId)).toBe(expected);
      expect(d.otherText.toString()).toBe(expected);
      editor.destroy();
      editor = null;
    }
  });

  test.each([
    ["a selection deleted elsewhere", "Avant. Le chat dort. Après.", [7, 20], (t: Y.Text) => t.delete(6, 14), selectionGoneMessage, "Avant. Après.", "Avant.\n\nRÉPONSE Après."],
    [
      "a selection changed elsewhere",
      "Avant. Le chat dort. Après.",
      [7, 20],
      (t: Y.Text) => t.insert(14, " gris"),
      selectionChangedMessage,
      "Avant. Le chat gris dort. Après.",
      "Avant. Le chat gris dort.\n\nRÉPONSE Après.",
    ],
    [
      "the whole note with a paragraph added inside it elsewhere",
      "Un.\n\nTrois.",
      [0, 0],
      (t: Y.Text) => t.insert(5, "Deux.\n\n"),
      noteChangedMessage,
      "Un.\n\nDeux.\n\nTrois.",
      "Un.\n\nDeux.\n\nTrois.\n\nRÉPONSE",
    ],
  ] as const)("%s is not replaced and says why; inserting below still works there", async (_name, content, [anchor, head], edit, message, kept, below) => {
    const d = twoDevices(content);
    editor = mountEditor(getNoteText(d.noteId)!);
    editor.view.dispatch({ selection: { anchor, head } });
    const view = editor.view;
    const target = captureTarget(d.noteId, view);
    edit(d.otherText);
    d.fromOther();
    await expect(applyAnswer("RÉPONSE", "replace", target, d.noteId, () => view)).rejects.toThrow(message);
    expect(getNoteContent(d.noteId)).toBe(kept);
    await applyAnswer("RÉPONSE", "below", target, d.noteId, () => view);
    expect(getNoteContent(d.noteId)).toBe(below);
  });

  test("a replacement keeps the replaced text in the version history first; without history it replaces nothing", async () => {
    const d = twoDevices("Texte écrit à la main");
    const target = captureTarget(d.noteId, null);
    await expect(applyAnswer("Nouveau", "replace", target, d.noteId, () => null, async () => false)).rejects.toThrow(historyFailedMessage);
    expect(getNoteContent(d.noteId)).toBe("Texte écrit à la main");
    expect(await applyAnswer("Nouveau", "replace", target, d.noteId, () => null)).toBe(true);
    expect(getNoteContent(d.noteId)).toBe("Nouveau");
    expect((await listSnapshots(d.noteId)).map((v) => v.content)).toEqual(["Texte écrit à la main"]);
  });

  test("a change made while the history is written is seen before the answer is written", async () => {
    const d = twoDevices("Un.\n\nTrois.");
    const target = captureTarget(d.noteId, null);
    const keep = async () => {
      d.otherText.insert(5, "Deux.\n\n");
      d.fromOther();
      return true;
    };
    await expect(applyAnswer("RÉPONSE", "replace", target, d.noteId, () => null, keep)).rejects.toThrow(noteChangedMessage);
    expect(getNoteContent(d.noteId)).toBe("Un.\n\nDeux.\n\nTrois.");
  });

  test("without an editor the note's body is sent and replaced, its properties and a sentence added before it kept", async () => {
    const d = twoDevices("---\ntags: [a]\n---\nAncien corps");
    const target = captureTarget(d.noteId, null);
    expect(target).toMatchObject({ kind: "note", text: "Ancien corps" });
    d.otherText.insert(18, "Ajout. ");
    d.fromOther();
    expect(await applyAnswer("Nouveau", "replace", target, d.noteId, () => null)).toBe(true);
    expect(getNoteContent(d.noteId)).toBe("---\ntags: [a]\n---\nAjout. Nouveau");
    await applyAnswer("Suite", "below", captureTarget(d.noteId, null), d.noteId, () => null);
    expect(getNoteContent(d.noteId)).toBe("---\ntags: [a]\n---\nAjout. Nouveau\n\nSuite");
  });
});
