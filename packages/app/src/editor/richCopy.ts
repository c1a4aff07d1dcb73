import type { EditorView } from "@codemirror/view";
import { renderMarkdown } from "./markdownHtml";

const codeToolsPattern = /<div class="code-tools">[\s\S]*?<\/button>[\s\S]*?<\/div>/g;

/** Rendered HTML without the code blocks' language labels and copy buttons. */
export function stripCodeTools(html: string): string {
  return html.replace(codeToolsPattern, "");
}

/**
 * Copy and cut of a non-empty selection: the Markdown as plain text and its rendering as
 * HTML. Answers false (the editor's own copy runs, taking whole lines) when nothing is
 * selected or the event has no clipboard.
 */
export function copySelectionAsRichText(view: EditorView, event: ClipboardEvent, cut: boolean): boolean {
  const ranges = view.state.selection.ranges.filter((r) => !r.empty);
  const data = event.clipboardData;
  if (ranges.length === 0 || !data) return false;
  const text = ranges.map((r) => view.state.sliceDoc(r.from, r.to)).join("\n");
  const html = stripCodeTools(renderMarkdown(text));
  event.preventDefault();
  data.clearData();
  data.setData("text/plain", text);
  data.setData("text/html", html);
  if (cut && !view.state.readOnly) {
    view.dispatch({
      changes: ranges.map((r) => ({ from: r.from, to: r.to })),
      userEvent: "delete.cut",
      scrollIntoView: true,
    });
  }
  return true;
}
