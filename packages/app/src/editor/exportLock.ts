import { Compartment, EditorState, type Extension } from "@codemirror/state";
import { EditorView, ViewPlugin } from "@codemirror/view";
import { exportProgress, subscribeExportProgress } from "../pdf/exportProgress";

/**
 * While a PDF export runs, the editor takes no keys: the save dialog opens seconds after the click, and a
 * user who starts typing the file name before it appears would otherwise type over the note. Changes from
 * elsewhere (sync, the mirror) still arrive; only this editor's input stops. Focus comes back afterwards
 * when the editor had it and nothing else took it meanwhile.
 */
const lock = new Compartment();
const locked: Extension = [EditorState.readOnly.of(true), EditorView.editable.of(false)];

const exportLockPlugin = ViewPlugin.define((view) => {
  let isLocked = false;
  let hadFocus = false;
  let destroyed = false;
  const follow = () => {
    if (destroyed) return;
    const running = exportProgress().running;
    if (running === isLocked) return;
    isLocked = running;
    if (running) {
      hadFocus = view.hasFocus;
      view.dispatch({ effects: lock.reconfigure(locked) });
      view.contentDOM.blur();
    } else {
      view.dispatch({ effects: lock.reconfigure([]) });
      const active = view.root.activeElement;
      if (hadFocus && (!active || active === view.dom.ownerDocument.body)) view.focus();
    }
  };
  const unsubscribe = subscribeExportProgress(follow);
  // An editor built while an export runs starts locked; a view cannot dispatch while it is being built.
  queueMicrotask(follow);
  return {
    destroy() {
      destroyed = true;
      unsubscribe();
    },
  };
});

export const exportLock: Extension = [lock.of([]), exportLockPlugin];
