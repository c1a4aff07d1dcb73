import { EditorSelection, Prec, type Extension } from "@codemirror/state";
import { keymap, type EditorView } from "@codemirror/view";

/**
 * Wraps every selection range in the marker, or unwraps it when the marker stands directly
 * on both sides. Only the characters just outside a range count, so a selection that holds
 * its own markers is wrapped again. Always consumes the key.
 */
export function toggleInlineFormat(view: EditorView, marker: string): boolean {
  const { state } = view;
  const len = marker.length;
  const tr = state.changeByRange((range) => {
    const before = state.sliceDoc(Math.max(0, range.from - len), range.from);
    const after = state.sliceDoc(range.to, range.to + len);
    if (range.from >= len && before === marker && after === marker) {
      return {
        changes: [
          { from: range.from - len, to: range.from },
          { from: range.to, to: range.to + len },
        ],
        range: EditorSelection.range(
          range.anchor === range.from ? range.from - len : range.to - len,
          range.head === range.from ? range.from - len : range.to - len,
        ),
      };
    }
    return {
      changes: [
        { from: range.from, insert: marker },
        { from: range.to, insert: marker },
      ],
      range: EditorSelection.range(range.anchor + len, range.head + len),
    };
  });
  view.dispatch(state.update(tr, { userEvent: "input", scrollIntoView: true }));
  return true;
}

/** The four format keys, above the default keymap (so Mod-i is italic, not select-parent). */
export const formatKeymap: Extension = Prec.high(
  keymap.of([
    { key: "Mod-b", run: (v) => toggleInlineFormat(v, "**") },
    { key: "Mod-i", run: (v) => toggleInlineFormat(v, "*") },
    { key: "Mod-Shift-x", run: (v) => toggleInlineFormat(v, "~~") },
    { key: "Mod-Shift-c", run: (v) => toggleInlineFormat(v, "`") },
  ]),
);
