import type { EditorView } from "@codemirror/view";
import { liveTagPattern, liveWikiLinkPattern, matchesIn } from "./livePatterns";

/** Read at click time, so the latest callbacks of the component are the ones called. */
export interface LinkClickCallbacks {
  onNavigate(): ((noteId: string) => void) | undefined;
  onTagClick(): ((tag: string) => void) | undefined;
  /** The note that a wiki link's target names, created when there is none. */
  resolveTitle(title: string): string;
}

function positionOf(view: EditorView, el: Element): number | null {
  try {
    return view.posAtDOM(el);
  } catch {
    return null;
  }
}

/** The wiki link's target at a document position, trimmed ("" when none). */
export function wikiTargetAt(view: EditorView, pos: number): string {
  const line = view.state.doc.lineAt(pos);
  for (const m of matchesIn(liveWikiLinkPattern, line.text, line.from)) {
    if (pos >= m.from && pos <= m.to) return m.match[1].trim();
  }
  return "";
}

/** The tag name (without "#") at a document position ("" when none). */
export function tagAt(view: EditorView, pos: number): string {
  const line = view.state.doc.lineAt(pos);
  for (const m of matchesIn(liveTagPattern, line.text, line.from)) {
    const from = m.from + m.match[1].length;
    if (pos >= from && pos <= m.to) return m.match[2].slice(1).trim();
  }
  return "";
}

/** Presses on wiki links and tags open them instead of moving the cursor. */
export function linkClickHandler(event: MouseEvent, view: EditorView, callbacks: LinkClickCallbacks): boolean {
  const target = event.target as Element | null;
  if (!target?.closest) return false;
  const navigate = callbacks.onNavigate();
  const link = target.closest(".cm-lp-wikilink");
  // Only the primary button follows a link: a right or middle press must not create and open a note.
  if (link && event.button !== 0) return false;
  if (link && navigate && view.contentDOM.contains(link)) {
    const pos = positionOf(view, link);
    const title = pos === null ? "" : wikiTargetAt(view, pos);
    if (title) {
      event.preventDefault();
      navigate(callbacks.resolveTitle(title));
      return true;
    }
  }
  const tagClick = callbacks.onTagClick();
  const tag = target.closest(".cm-lp-tag");
  if (tag && tagClick && view.contentDOM.contains(tag)) {
    const pos = positionOf(view, tag);
    const name = pos === null ? "" : tagAt(view, pos);
    if (name) {
      event.preventDefault();
      tagClick(name);
      return true;
    }
  }
  return false;
}
