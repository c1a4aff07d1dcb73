// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";

import * as Y from "yjs";
import { Awareness, applyAwarenessUpdate, encodeAwarenessUpdate } from "y-protocols/awareness";
import { linkedReplicas, mountEditor, press, typeAt } from "./testSupport";

/** Every listener a Y.Doc and a Y.Text hold: document events, text observers, deep observers. */
function listenerCount(doc: Y.Doc, text: Y.Text): number {
  const observers = (doc as unknown as { _observers: Map<string, Set<unknown>> })._observers;
  let n = 0;
  for (const set of observers.values()) n += set.size;
  const t = text as unknown as { _eH: { l: unknown[] }; _dEH: { l: unknown[] } };
  return n + t._eH.l.length + t._dEH.l.length;
}

describe("binding between the editor and the note's shared text", () => {
  test("typing reaches the shared text, a remote insert shows, undo removes only local text", () => {
    const { text, remoteText } = linkedReplicas("Bonjour");
    const editor = mountEditor(text);
    typeAt(editor, 7, " tout");
    expect(text.toString()).toBe("Bonjour tout");
    expect(remoteText.toString()).toBe("Bonjour tout");

    remoteText.insert(0, "» ");
    expect(editor.view.state.doc.toString()).toBe("» Bonjour tout");

    press(editor.view, "Ctrl-z");
    expect(editor.view.state.doc.toString()).toBe("» Bonjour");
    expect(remoteText.toString()).toBe("» Bonjour");
    // Nothing local is left to undo: the remote insert stays.
    press(editor.view, "Ctrl-z");
    expect(text.toString()).toBe("» Bonjour");
    editor.destroy();
  });

  test("a local transaction without origin (a property edit) is undone, a remote one is not", () => {
    const { local, text, remoteText } = linkedReplicas("corps");
    const editor = mountEditor(text);
    local.transact(() => text.insert(0, "---\ntitre: A\n---\n"));
    remoteText.insert(remoteText.length, " distant");
    press(editor.view, "Ctrl-z");
    expect(text.toString()).toBe("corps distant");
    editor.destroy();
  });

  test("presence that starts while the note is open shows the others' carets at once, undo history kept", () => {
    const { local, remote, text, remoteText } = linkedReplicas("Bonjour");
    const editor = mountEditor(text);
    typeAt(editor, 7, " tout");
    const caretNames = () => [...editor.view.dom.querySelectorAll(".cm-ySelectionInfo")].map((c) => c.textContent);
    expect(caretNames()).toEqual([]);

    // The sync connection starts: a colleague's caret after "Bon" comes with its presence.
    const mine = new Awareness(local);
    const theirs = new Awareness(remote);
    const at = Y.createRelativePositionFromTypeIndex(remoteText, 3);
    theirs.setLocalState({ user: { name: "Léa", color: "#d23" }, cursor: { anchor: at, head: at } });
    applyAwarenessUpdate(mine, encodeAwarenessUpdate(theirs, [remote.clientID]), "remote");
    editor.setAwareness(mine);
    expect(caretNames()).toEqual(["Léa"]);

    press(editor.view, "Ctrl-z");
    expect(text.toString()).toBe("Bonjour");
    // Its own caret, once published, is withdrawn when the connection stops.
    mine.setLocalStateField("cursor", { anchor: at, head: at });
    editor.setAwareness(null);
    expect(mine.getLocalState()?.cursor).toBeNull();
    expect(caretNames()).toEqual([]);
    editor.destroy();
    mine.destroy();
    theirs.destroy();
  });

  test("a CRLF note stays equal in editor and document after edits at several places", () => {
    const initial = "ligne un\r\nligne deux\r\n\r\nligne quatre\r\n";
    const { text, remoteText } = linkedReplicas(initial);
    const editor = mountEditor(text);
    expect(editor.view.state.doc.length).toBe(text.length);
    const places = [initial.indexOf("deux"), initial.indexOf("quatre"), initial.length, 0, 5];
    for (const pos of places) {
      typeAt(editor, Math.min(pos, editor.view.state.doc.length), "X");
      expect(editor.view.state.doc.toString()).toBe(text.toString());
    }
    // Line breaks of both kinds arriving from elsewhere, then typing after them.
    remoteText.insert(2, "p\r\nq\r\n");
    typeAt(editor, 12, "Y");
    expect(editor.view.state.doc.toString()).toBe(text.toString());
    // A multi-line insertion and a deletion across a CRLF boundary.
    editor.view.dispatch({ changes: { from: 3, insert: "a\nb" }, userEvent: "input.paste" });
    const crlf = text.toString().indexOf("\r\n");
    editor.view.dispatch({ changes: { from: crlf - 1, to: crlf + 3 }, userEvent: "delete" });
    expect(editor.view.state.doc.toString()).toBe(text.toString());
    expect(text.toString()).toContain("\r");
    editor.destroy();
  });

  test("after 30 note switches the document holds no more listeners than before", () => {
    const { local, text } = linkedReplicas("a");
    const other = local.getMap<Y.Text>("contents").set("n2", new Y.Text("b"));
    const baseline = listenerCount(local, text) + listenerCount(local, other);
    for (let i = 0; i < 30; i++) {
      const editor = mountEditor(i % 2 ? other : text);
      typeAt(editor, 0, "x");
      expect(listenerCount(local, text) + listenerCount(local, other)).toBeGreaterThan(baseline);
      editor.destroy();
    }
    expect(listenerCount(local, text) + listenerCount(local, other)).toBe(baseline);
    // A torn-down editor no longer follows the text.
    const editor = mountEditor(text);
    editor.destroy();
    text.insert(0, "après");
    expect(editor.view.state.doc.toString()).not.toContain("après");
  });
});

describe("undo grouping and the touch of updatedAt", () => {
  beforeEach(() => vi.useFakeTimers({ now: new Date("2026-03-01T10:00:00Z") }));
  afterEach(() => vi.useRealTimers());

  test("three keys 500 ms apart touch once, 1200 ms after the last", () => {
    const { text } = linkedReplicas("");
    const touch = vi.fn();
    const editor = mountEditor(text, { touch });
    for (const key of ["a", "b", "c"]) {
      typeAt(editor, editor.view.state.doc.length, key);
      vi.advanceTimersByTime(500);
    }
    expect(touch).not.toHaveBeenCalled();
    vi.advanceTimersByTime(699);
    expect(touch).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(touch).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(5000);
    expect(touch).toHaveBeenCalledTimes(1);
    editor.destroy();
  });

  test("a remote change touches too; closing within 1200 ms drops the pending touch", () => {
    const { text, remoteText } = linkedReplicas("x");
    const touch = vi.fn();
    const editor = mountEditor(text, { touch });
    remoteText.insert(0, "y");
    vi.advanceTimersByTime(1200);
    expect(touch).toHaveBeenCalledTimes(1);
    typeAt(editor, 0, "z");
    vi.advanceTimersByTime(1000);
    editor.destroy();
    vi.advanceTimersByTime(1000);
    expect(touch).toHaveBeenCalledTimes(1);
  });
});

// The undo manager reads the clock through a reference taken when Yjs loads, which fake timers
// cannot reach; the gap is put on its own record of the last change instead.
test.each([
  [200, "ab"],
  [600, "abc"],
])("two edits %i ms apart: one undo leaves %j", (gap, left) => {
  const { text } = linkedReplicas("ab");
  const editor = mountEditor(text);
  typeAt(editor, 2, "c");
  // Set just before the second edit and 200 ms from the grouping limit either way, so a busy
  // machine's pauses cannot move the edit across it.
  (editor.binding.undoManager as unknown as { lastChange: number }).lastChange = Date.now() - gap;
  typeAt(editor, 3, "d");
  press(editor.view, "Ctrl-z");
  expect(text.toString()).toBe(left);
  editor.destroy();
});
