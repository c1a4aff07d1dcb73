import { forceParsing, syntaxTree } from "@codemirror/language";
import { ViewPlugin, type EditorView, type ViewUpdate } from "@codemirror/view";

/** Parse time per slice; the page gets its event loop back between slices. */
const sliceMs = 20;

/**
 * Keeps parsing until the syntax tree reaches the end of the screen. CodeMirror's background parser
 * works from a time budget that, for an editor without the focus, is not renewed once spent: on a slow
 * or busy machine a long note scrolled to its end without a click would stay without its live preview.
 * Here the parse goes on in short slices, only while the screen reaches past the tree.
 */
export const parseToScreen = ViewPlugin.fromClass(
  class {
    private timer: ReturnType<typeof setTimeout> | null = null;

    constructor(readonly view: EditorView) {
      this.schedule();
    }

    update(update: ViewUpdate) {
      if (update.viewportChanged || update.docChanged) this.schedule();
    }

    schedule() {
      if (this.timer !== null || syntaxTree(this.view.state).length >= this.view.viewport.to) return;
      this.timer = setTimeout(() => {
        this.timer = null;
        // Dispatches the longer tree once it covers the screen; the update reschedules if it does not.
        forceParsing(this.view, this.view.viewport.to, sliceMs);
        this.schedule();
      }, 0);
    }

    destroy() {
      if (this.timer !== null) clearTimeout(this.timer);
    }
  },
);
