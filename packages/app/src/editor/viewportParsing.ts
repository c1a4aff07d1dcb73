import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { ViewPlugin, type EditorView, type ViewUpdate } from "@codemirror/view";

/** Parse time per task: a key pressed meanwhile waits no longer than this. */
const sliceMs = 20;
/** Tasks per screen position at most (some seconds of parsing); the language's own background parse goes on after. */
const maxSlices = 400;

/**
 * Brings the syntax tree to the screen when the screen lies past it, as after a jump to the end
 * of a long note. The language's background parse works there in idle slices with pauses of at
 * least 100 ms between them, so the text would stay raw for about three times the parse's own
 * cost. This parses in short back-to-back tasks instead, each leaving room for input and a frame,
 * and hands the tree over once it reaches the end of the screen.
 */
export const viewportParsing = ViewPlugin.fromClass(
  class {
    private timer: ReturnType<typeof setTimeout> | null = null;
    private slices = 0;

    constructor(readonly view: EditorView) {
      this.schedule();
    }

    update(update: ViewUpdate) {
      // The allowance is per screen position: typing while the parse is behind does not renew it.
      if (update.viewportChanged) this.slices = 0;
      if (update.viewportChanged || update.docChanged) this.schedule();
    }

    private behind(): boolean {
      return syntaxTree(this.view.state).length < this.view.viewport.to;
    }

    private schedule() {
      if (this.timer === null && this.slices < maxSlices && this.behind()) this.timer = setTimeout(this.step, 0);
    }

    private readonly step = () => {
      this.timer = null;
      if (!this.behind()) return;
      this.slices++;
      const tree = ensureSyntaxTree(this.view.state, this.view.viewport.to, sliceMs);
      if (!tree) this.schedule();
      else if (tree !== syntaxTree(this.view.state)) this.view.dispatch({});
    };

    destroy() {
      if (this.timer !== null) clearTimeout(this.timer);
    }
  },
);
