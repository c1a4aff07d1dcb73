import { ViewPlugin, WidgetType, type EditorView, type ViewUpdate } from "@codemirror/view";
import { renderMarkdown } from "./markdownHtml";
import { attachCellSelection } from "./tableCells";

export type RenderedBlockKind = "code" | "table";

const feedbackMs = 1600;

/** Writes text, with HTML beside it when given and the clipboard takes items. */
export async function copyRichText(text: string, html: string): Promise<boolean> {
  try {
    const clipboard = navigator.clipboard;
    if (html && typeof ClipboardItem !== "undefined" && clipboard?.write) {
      await clipboard.write([
        new ClipboardItem({
          "text/plain": new Blob([text], { type: "text/plain" }),
          "text/html": new Blob([html], { type: "text/html" }),
        }),
      ]);
    } else {
      await clipboard.writeText(text);
    }
    return true;
  } catch {
    return false;
  }
}

/** Puts the cursor at the block (which reveals its source) without scrolling. */
function editBlock(view: EditorView, block: HTMLElement): void {
  let pos: number;
  try {
    pos = view.posAtDOM(block);
  } catch {
    return;
  }
  view.dispatch({ selection: { anchor: pos }, userEvent: "select" });
  view.focus();
}

function toolButton(label: string, title: string, onClick: (button: HTMLButtonElement) => void): HTMLButtonElement {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "cm-lp-table-btn";
  button.textContent = label;
  button.title = title;
  button.addEventListener("click", (e) => {
    e.preventDefault();
    onClick(button);
  });
  return button;
}

/** A table or fenced code block shown as its rendering; equal sources keep their element. */
export class RenderedBlockWidget extends WidgetType {
  constructor(
    readonly source: string,
    readonly kind: RenderedBlockKind,
  ) {
    super();
  }

  eq(other: RenderedBlockWidget): boolean {
    return other.source === this.source && other.kind === this.kind;
  }

  get estimatedHeight(): number {
    const lines = this.source.split("\n").length;
    return lines * 24 + (this.kind === "code" ? 48 : 16);
  }

  toDOM(view: EditorView): HTMLElement {
    const el = document.createElement("div");
    el.className = "cm-lp-block markdown-body" + (this.kind === "table" ? " cm-lp-table" : "");
    el.innerHTML = renderMarkdown(this.source);
    if (this.kind === "table") this.addTableTools(view, el);
    return el;
  }

  private addTableTools(view: EditorView, el: HTMLElement): void {
    const table = el.querySelector("table");
    const tools = document.createElement("div");
    tools.className = "cm-lp-table-tools";
    let resetTimer: ReturnType<typeof setTimeout> | null = null;
    const copy = toolButton(
      "Copier",
      "Copier le tableau (Markdown, et tableau mis en forme pour Word, Notion, un mail)",
      async (button) => {
        const ok = await copyRichText(this.source.replace(/\n+$/, ""), table ? table.outerHTML : "");
        if (resetTimer !== null) clearTimeout(resetTimer);
        button.textContent = ok ? "Copié" : "Copie impossible";
        button.classList.toggle("is-done", ok);
        resetTimer = setTimeout(() => {
          resetTimer = null;
          button.textContent = "Copier";
          button.classList.remove("is-done");
        }, feedbackMs);
      },
    );
    const edit = toolButton("Modifier", "Modifier le tableau en Markdown (ou double-clic)", () => editBlock(view, el));
    tools.append(copy, edit);
    el.prepend(tools);
    el.addEventListener("dblclick", (e) => {
      if (tools.contains(e.target as Node)) return;
      e.preventDefault();
      editBlock(view, el);
    });
    if (table) attachCellSelection(el, table);
  }

  ignoreEvent(event: Event): boolean {
    if (this.kind === "table") return true;
    const target = event.target as Element | null;
    return !!target?.closest?.(".code-copy");
  }
}

/** Marks rendered blocks that a non-empty selection covers; reads in the measure phase, writes after. */
export const blockSelectionPlugin = ViewPlugin.fromClass(
  class {
    constructor(readonly view: EditorView) {
      this.schedule();
    }
    update(update: ViewUpdate) {
      if (update.selectionSet || update.docChanged || update.viewportChanged) this.schedule();
    }
    schedule() {
      this.view.requestMeasure({
        key: this,
        read: (view) => {
          const ranges = view.state.selection.ranges.filter((r) => !r.empty);
          // Without selected text (the usual case while typing) only marked blocks need a look.
          const selector = ranges.length ? ".cm-lp-block" : ".cm-lp-block.is-selected";
          const blocks = Array.from(view.contentDOM.querySelectorAll<HTMLElement>(selector));
          return blocks.map((block) => {
            let pos = -1;
            try {
              pos = view.posAtDOM(block);
            } catch {
              pos = -1;
            }
            const selected = pos >= 0 && ranges.some((r) => r.from <= pos && r.to > pos);
            return [block, selected] as const;
          });
        },
        write: (marks) => {
          for (const [block, selected] of marks) block.classList.toggle("is-selected", selected);
        },
      });
    }
  },
);
