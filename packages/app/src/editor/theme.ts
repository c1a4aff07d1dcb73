import { HighlightStyle } from "@codemirror/language";
import { EditorView } from "@codemirror/view";
import { tags as t } from "@lezer/highlight";

export const editorTheme = EditorView.theme({
  "&": {
    fontSize: "var(--editor-font-size)",
    fontFamily: "var(--editor-font-family)",
    backgroundColor: "transparent",
    color: "var(--fg)",
    height: "100%",
  },
  ".cm-content": {
    fontFamily: "var(--editor-font-family)",
    caretColor: "var(--accent)",
    lineHeight: "var(--editor-line-height)",
    padding: "1.5rem 0 40vh",
    maxWidth: "var(--editor-width)",
    margin: "0 auto",
  },
  ".cm-line": { padding: "0 1.5rem" },
  "&.cm-focused": { outline: "none" },
  ".cm-cursor, .cm-dropCursor": { borderLeft: "2px solid var(--accent)" },
  ".cm-selectionBackground": { background: "var(--selection)" },
  ".cm-activeLine": { backgroundColor: "var(--active-line)" },
  ".cm-scroller": { fontFamily: "var(--editor-font-family)", overflow: "auto" },
  ".cm-panels": {
    backgroundColor: "var(--bg-2)",
    color: "var(--fg)",
    border: "none",
    borderTop: "1px solid var(--border)",
  },
  ".cm-searchMatch": { backgroundColor: "var(--search-match)" },
  ".cm-searchMatch.cm-searchMatch-selected": { backgroundColor: "var(--search-match-sel)" },
  ".cm-tooltip": {
    backgroundColor: "var(--bg-2)",
    border: "1px solid var(--border)",
    borderRadius: "8px",
    boxShadow: "var(--shadow-2)",
    overflow: "hidden",
  },
  ".cm-tooltip-autocomplete ul li[aria-selected]": {
    backgroundColor: "var(--accent-soft)",
    color: "var(--fg-strong)",
  },
  ".cm-ySelectionInfo": {
    fontFamily: "var(--ui-font)",
    fontSize: "11px",
    padding: "1px 5px",
    borderRadius: "4px",
    opacity: "1",
  },
});

const heading = { fontWeight: "600", fontFamily: "var(--display-font)", color: "var(--fg-strong)" };

export const markdownHighlightStyle = HighlightStyle.define([
  { tag: t.heading1, fontSize: "1.7em", ...heading },
  { tag: t.heading2, fontSize: "1.4em", ...heading },
  { tag: t.heading3, fontSize: "1.2em", ...heading },
  { tag: t.heading4, fontSize: "1.05em", ...heading },
  { tag: [t.heading5, t.heading6], ...heading },
  { tag: t.strong, fontWeight: "700" },
  { tag: t.emphasis, fontStyle: "italic" },
  { tag: t.strikethrough, textDecoration: "line-through", color: "var(--fg-muted)" },
  { tag: t.link, color: "var(--accent)" },
  { tag: t.url, color: "var(--accent)", textDecoration: "underline" },
  { tag: t.monospace, fontFamily: "var(--mono-font)", fontSize: "0.92em", color: "var(--code-fg)" },
  { tag: t.quote, color: "var(--fg-muted)", fontStyle: "italic" },
  { tag: t.list, color: "var(--fg)" },
  { tag: [t.meta, t.processingInstruction], color: "var(--fg-faint)" },
  { tag: t.labelName, color: "var(--accent)" },
  { tag: t.comment, color: "var(--syntax-comment)" },
  {
    tag: [t.keyword, t.controlKeyword, t.operatorKeyword, t.standard(t.variableName)],
    color: "var(--syntax-keyword)",
  },
  { tag: [t.string, t.special(t.string), t.regexp], color: "var(--syntax-string)" },
  { tag: [t.number, t.bool, t.null, t.atom, t.special(t.variableName)], color: "var(--syntax-number)" },
  {
    tag: [t.function(t.variableName), t.definition(t.variableName), t.function(t.propertyName)],
    color: "var(--syntax-fn)",
  },
  { tag: [t.typeName, t.className, t.namespace], color: "var(--syntax-type)" },
  { tag: t.propertyName, color: "var(--syntax-fn)" },
  {
    tag: [t.operator, t.compareOperator, t.arithmeticOperator, t.logicOperator, t.definitionOperator],
    color: "var(--syntax-op)",
  },
]);
