import { counted, splitSelection } from "../../views/selectionKeys";

export { folderSelectionKey, noteSelectionKey, splitSelection } from "../../views/selectionKeys";

export interface SelectionState {
  selection: ReadonlySet<string>;
  anchor: string | null;
}

export interface ClickMods {
  shift: boolean;
  /** Meta or Ctrl. */
  mod: boolean;
}

export interface ClickOutcome extends SelectionState {
  /** A plain click: the row opens its note or toggles its folder. */
  activate: boolean;
}

/**
 * The selection without the rows the user cannot see (in a collapsed folder, a closed section, or gone):
 * the same set when every row is visible, so that a caller can tell nothing changed.
 */
export function visibleSelection(selection: ReadonlySet<string>, rows: readonly string[]): ReadonlySet<string> {
  const visible = new Set(rows);
  const kept = [...selection].filter((key) => visible.has(key));
  return kept.length === selection.size ? selection : new Set(kept);
}

/**
 * What a click on a selectable row does to the selection. `rows` are the keys of the rows the user can
 * see, in document order (rows inside collapsed folders or a closed section are not among them): a row
 * outside them never joins the selection, whichever end of a range it is.
 */
export function clickSelection(state: SelectionState, key: string, rows: readonly string[], mods: ClickMods): ClickOutcome {
  if (mods.shift) {
    const from = state.anchor ?? key;
    const start = rows.indexOf(from);
    const end = rows.indexOf(key);
    const next = new Set(mods.mod ? visibleSelection(state.selection, rows) : []);
    if (end < 0) return { selection: next, anchor: state.anchor ?? key, activate: false };
    if (start < 0) next.add(key);
    else for (let i = Math.min(start, end); i <= Math.max(start, end); i++) next.add(rows[i]);
    return { selection: next, anchor: state.anchor ?? key, activate: false };
  }
  if (mods.mod) {
    const next = new Set(visibleSelection(state.selection, rows));
    if (next.has(key)) next.delete(key);
    else if (rows.includes(key)) next.add(key);
    return { selection: next, anchor: key, activate: false };
  }
  return { selection: new Set(), anchor: key, activate: true };
}

/** What a key does to a non-empty selection: Escape clears it; Delete and Backspace delete it, unless the user
 * is typing in a field or a dialog is up (the key is theirs then). */
export function selectionKeyAction(key: string, where: { typing: boolean; inDialog: boolean }): "clear" | "delete" | null {
  if (key === "Escape") return "clear";
  if (key !== "Delete" && key !== "Backspace") return null;
  return where.typing || where.inDialog ? null : "delete";
}

/** The selection bar's text: "2 dossiers · 1 note sélectionnés". */
export function selectionBarText(keys: Iterable<string>): string {
  const { folderIds, noteIds } = splitSelection(keys);
  const parts: string[] = [];
  if (folderIds.length > 0) parts.push(counted(folderIds.length, "dossier"));
  if (noteIds.length > 0) parts.push(counted(noteIds.length, "note"));
  const total = folderIds.length + noteIds.length;
  return `${parts.join(" · ")} sélectionné${total > 1 ? "s" : ""}`;
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Strict overlap on both axes: boxes that only touch do not overlap. */
export function boxesOverlap(a: Box, b: Box): boolean {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height && b.top < a.top + a.height;
}

/** The rectangle spanning two points. */
export function spanBox(x0: number, y0: number, x1: number, y1: number): Box {
  return { left: Math.min(x0, x1), top: Math.min(y0, y1), width: Math.abs(x1 - x0), height: Math.abs(y1 - y0) };
}
