import { syntaxTree } from "@codemirror/language";
import type { Range } from "@codemirror/state";
import { Decoration, ViewPlugin, WidgetType, type DecorationSet, type EditorView, type ViewUpdate } from "@codemirror/view";

/** The languages offered by the picker of a fenced code block, value then label. */
export const codeLanguageChoices: readonly (readonly [string, string])[] = [
  ["", "Texte brut"],
  ["bash", "Bash / Shell"],
  ["c", "C"],
  ["cpp", "C++"],
  ["csharp", "C#"],
  ["css", "CSS"],
  ["dockerfile", "Dockerfile"],
  ["go", "Go"],
  ["html", "HTML"],
  ["java", "Java"],
  ["javascript", "JavaScript"],
  ["json", "JSON"],
  ["kotlin", "Kotlin"],
  ["markdown", "Markdown"],
  ["php", "PHP"],
  ["python", "Python"],
  ["ruby", "Ruby"],
  ["rust", "Rust"],
  ["sql", "SQL"],
  ["swift", "Swift"],
  ["typescript", "TypeScript"],
  ["xml", "XML"],
  ["yaml", "YAML"],
];

export const codeBlockFirstLine = Decoration.line({ class: "cm-codeblock cm-codeblock-first" });
export const codeBlockLastLine = Decoration.line({ class: "cm-codeblock cm-codeblock-last" });
export const codeBlockLine = Decoration.line({ class: "cm-codeblock" });

const fencePattern = /^(\s*)(`{3,}|~{3,})([^\s`]*)/;

/** Where the language word of a fence's first line lies (line-relative), empty at the line's end without a fence. */
export function fenceLanguage(lineText: string): { word: string; start: number; end: number } {
  const m = fencePattern.exec(lineText);
  if (!m) return { word: "", start: lineText.length, end: lineText.length };
  const start = m[1].length + m[2].length;
  return { word: m[3], start, end: start + m[3].length };
}

/** Replaces the language word of the fence on the line that starts at `lineFrom`. */
export function setFenceLanguage(view: EditorView, lineFrom: number, value: string): void {
  const line = view.state.doc.lineAt(lineFrom);
  const { start, end } = fenceLanguage(line.text);
  view.dispatch({
    changes: { from: line.from + start, to: line.from + end, insert: value },
    userEvent: "input",
  });
  view.focus();
}

export class CodeLanguagePickerWidget extends WidgetType {
  constructor(
    readonly word: string,
    readonly from: number,
    readonly to: number,
  ) {
    super();
  }

  eq(other: CodeLanguagePickerWidget): boolean {
    return other.word === this.word && other.from === this.from && other.to === this.to;
  }

  toDOM(view: EditorView): HTMLElement {
    const wrap = document.createElement("span");
    wrap.className = "cm-lang-picker";
    wrap.setAttribute("contenteditable", "false");
    wrap.setAttribute("aria-hidden", "true");
    const select = document.createElement("select");
    select.className = "cm-lang-select";
    select.title = "Langage du bloc de code";
    const choices = codeLanguageChoices.map(([value, label]) => [value, label] as const);
    if (this.word && !codeLanguageChoices.some(([value]) => value === this.word)) choices.push([this.word, this.word]);
    for (const [value, label] of choices) {
      const option = document.createElement("option");
      option.value = value;
      option.textContent = label;
      select.append(option);
    }
    select.value = this.word;
    wrap.append(select);
    // The press stays in the picker: the editor keeps its selection.
    wrap.addEventListener("mousedown", (e) => e.stopPropagation());
    select.addEventListener("change", () => {
      // The line is read again at the time of the change, so a stale widget still hits its own fence.
      let lineFrom: number;
      try {
        lineFrom = view.state.doc.lineAt(view.posAtDOM(wrap)).from;
      } catch {
        lineFrom = this.from;
      }
      setFenceLanguage(view, lineFrom, select.value);
    });
    return wrap;
  }

  ignoreEvent(): boolean {
    return true;
  }
}

/**
 * Line styles and the language picker of every fenced code block in the visible ranges. Only the block's
 * lines within those ranges are styled: a block of thousands of lines costs what the screen shows of it.
 */
export function codeBlockDecorations(view: EditorView): DecorationSet {
  const { state } = view;
  const doc = state.doc;
  const tree = syntaxTree(state);
  const seen = new Set<number>();
  const styled = new Set<number>();
  const ranges: Range<Decoration>[] = [];
  const style = (n: number, deco: Decoration) => {
    if (styled.has(n)) return;
    styled.add(n);
    ranges.push(deco.range(doc.line(n).from));
  };
  for (const { from, to } of view.visibleRanges) {
    tree.iterate({
      from,
      to,
      enter(node) {
        if (node.name !== "FencedCode") return;
        const first = doc.lineAt(node.from);
        const last = doc.lineAt(Math.max(node.from, node.to));
        const shownFrom = Math.max(first.number, doc.lineAt(from).number);
        const shownTo = Math.min(last.number, doc.lineAt(to).number);
        for (let n = shownFrom; n <= shownTo; n++) {
          style(n, n === first.number ? codeBlockFirstLine : n === last.number ? codeBlockLastLine : codeBlockLine);
        }
        if (!seen.has(node.from)) {
          seen.add(node.from);
          const lang = fenceLanguage(first.text);
          const widget = new CodeLanguagePickerWidget(lang.word, first.from + lang.start, first.from + lang.end);
          ranges.push(Decoration.widget({ widget, side: -1 }).range(first.from));
        }
        return false;
      },
    });
  }
  return Decoration.set(ranges, true);
}

export const codeBlockPlugin = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = codeBlockDecorations(view);
    }
    update(update: ViewUpdate) {
      if (update.docChanged || update.viewportChanged || syntaxTree(update.startState) !== syntaxTree(update.state)) {
        this.decorations = codeBlockDecorations(update.view);
      }
    }
  },
  { decorations: (v) => v.decorations },
);
