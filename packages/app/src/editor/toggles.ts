import { MapMode, StateEffect, StateField, type EditorState, type Text } from "@codemirror/state";
import { WidgetType, type EditorView } from "@codemirror/view";

/** ":::toggle" at the start of a line (after blanks), then blanks or the end of the line. */
export const toggleHeadPattern = /^(\s*):::toggle(?=\s|$)/;

export interface TogglePair {
  /** Line numbers of the head and of the closing ":::" line. */
  head: number;
  close: number;
}

/**
 * Pairs toggle heads with closing lines after the front matter: a ":::" line closes the most
 * recent unclosed head; one with no head open is text, a head never closed is no toggle.
 * Answers the pairs in the order of their head lines.
 */
export function pairToggles(doc: Text, fmEnd: number): TogglePair[] {
  const pairs: TogglePair[] = [];
  const open: number[] = [];
  let n = 0;
  for (const iter = doc.iterLines(); !iter.next().done; ) {
    n++;
    const text = iter.value;
    // Cheap test first: most lines hold no ":::" at all.
    if (text.indexOf(":::") < 0) continue;
    if (fmEnd > 0 && doc.line(n).to <= fmEnd) continue;
    if (toggleHeadPattern.test(text)) open.push(n);
    else if (text.trim() === ":::" && open.length > 0) pairs.push({ head: open.pop()!, close: n });
  }
  return pairs.sort((a, b) => a.head - b.head);
}

/** Opens or closes the toggle whose head line starts at the position. */
export const toggleToggleEffect = StateEffect.define<number>();
/** Opens the toggle whose head line starts at the position (the slash menu's new toggles). */
export const openToggleEffect = StateEffect.define<number>();

/** Head positions of the toggles opened in this editor; every toggle starts closed. */
export const openTogglesField = StateField.define<readonly number[]>({
  create: () => [],
  update(open, tr) {
    let next: readonly number[] = open;
    if (tr.docChanged) {
      const mapped: number[] = [];
      for (const pos of open) {
        const at = tr.changes.mapPos(pos, 1, MapMode.TrackDel);
        if (at !== null && !mapped.includes(at)) mapped.push(at);
      }
      next = mapped;
    }
    for (const e of tr.effects) {
      if (e.is(toggleToggleEffect)) {
        next = next.includes(e.value) ? next.filter((p) => p !== e.value) : [...next, e.value];
      } else if (e.is(openToggleEffect) && !next.includes(e.value)) {
        next = [...next, e.value];
      }
    }
    return next;
  },
});

export function isToggleOpen(state: EditorState, pos: number): boolean {
  return state.field(openTogglesField, false)?.includes(pos) ?? false;
}

/** Folded unless opened; only in live mode (without the field no toggle counts as collapsed). */
export function isToggleCollapsed(state: EditorState, pos: number): boolean {
  const open = state.field(openTogglesField, false);
  return open !== undefined && !open.includes(pos);
}

const svgNs = "http://www.w3.org/2000/svg";

/**
 * A toggle head's chevron. It holds no position: the head is found from the widget's place at the click,
 * so a chevron moved by an edit above it stays the same widget and is not drawn again.
 */
export class ToggleChevronWidget extends WidgetType {
  constructor(readonly open: boolean) {
    super();
  }

  eq(other: ToggleChevronWidget): boolean {
    return other.open === this.open;
  }

  toDOM(view: EditorView): HTMLElement {
    const span = document.createElement("span");
    span.className = "cm-lp-toggle-chevron" + (this.open ? " is-open" : "");
    span.setAttribute("role", "button");
    span.setAttribute("aria-label", this.open ? "Replier" : "Déplier");
    span.setAttribute("aria-expanded", String(this.open));
    const svg = document.createElementNS(svgNs, "svg");
    for (const [k, v] of Object.entries({
      viewBox: "0 0 24 24",
      width: "16",
      height: "16",
      fill: "none",
      stroke: "currentColor",
      "stroke-width": "2",
      "stroke-linecap": "round",
      "stroke-linejoin": "round",
    }))
      svg.setAttribute(k, v);
    const path = document.createElementNS(svgNs, "path");
    path.setAttribute("d", "m9 18 6-6-6-6");
    svg.append(path);
    span.append(svg);
    span.addEventListener("mousedown", (e) => {
      e.preventDefault();
      e.stopPropagation();
      let pos: number;
      try {
        pos = view.state.doc.lineAt(view.posAtDOM(span)).from;
      } catch {
        return; // no longer in the editor
      }
      view.dispatch({ effects: toggleToggleEffect.of(pos) });
    });
    return span;
  }

  ignoreEvent(): boolean {
    return true;
  }
}
