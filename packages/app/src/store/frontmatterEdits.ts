import type * as Y from "yjs";
import { entryText, frontmatterLayout, type FrontmatterLayout, type FrontmatterSpan, type PropertyValue } from "./frontmatter";

/**
 * One property edit as the few characters it changes in the note's text. Only the edited property's
 * lines are touched, so two devices editing different properties at the same time merge into one
 * block holding both edits (a rewrite of the whole block would leave two blocks). The property is
 * looked up again in the text as it is when the edit is written: `index` is its place in the parse the
 * form showed, `key` its name there; when the entry at that place no longer has that name, the first
 * property of that name is taken.
 */
export type PropertyEdit =
  | { kind: "value"; index: number; key: string; value: PropertyValue }
  | { kind: "rename"; index: number; key: string; to: string }
  | { kind: "remove"; index: number; key: string }
  | { kind: "add"; key: string; value: PropertyValue };

export interface TextChange {
  from: number;
  to: number;
  insert: string;
}

const lineStart = (layout: FrontmatterLayout, line: number) => {
  let offset = 0;
  for (let i = 0; i < line; i++) offset += layout.lines[i].length + 1;
  return offset;
};

function findProp(layout: FrontmatterLayout, index: number, key: string): FrontmatterSpan | null {
  const isIt = (s: FrontmatterSpan | undefined) => s?.entry.kind === "prop" && s.entry.prop.key === key;
  const at = layout.spans[index];
  return isIt(at) ? at : (layout.spans.find(isIt) ?? null);
}

/** Replaces a span's lines by new ones, leaving alone the lines at either end that stay the same. */
function replaceLines(layout: FrontmatterLayout, span: FrontmatterSpan, next: string[]): TextChange | null {
  const old = layout.lines.slice(span.first, span.last + 1);
  let head = 0;
  while (head < old.length && head < next.length && old[head] === next[head]) head++;
  let tail = 0;
  while (tail < old.length - head && tail < next.length - head && old[old.length - 1 - tail] === next[next.length - 1 - tail]) tail++;
  const removed = old.length - head - tail;
  const added = next.slice(head, next.length - tail);
  if (removed === 0 && added.length === 0) return null;
  const from = lineStart(layout, span.first + head);
  const to = lineStart(layout, span.first + head + removed);
  return { from, to, insert: added.map((l) => l + "\n").join("") };
}

/**
 * Folds blocks left behind a first one back into it: the lines between them ("---" closing the first
 * and opening the next) and the entries the first block already has are removed, the rest stays in
 * place. Every device doing this removes the same characters, so doing it twice at once is harmless.
 */
function foldLeftovers(layout: FrontmatterLayout): TextChange[] {
  const changes: TextChange[] = [];
  for (let k = 1; k < layout.blocks.length; k++) {
    changes.push({ from: lineStart(layout, layout.blocks[k - 1].close), to: lineStart(layout, layout.blocks[k].open + 1), insert: "" });
  }
  for (const span of layout.duplicates) changes.push({ from: lineStart(layout, span.first), to: lineStart(layout, span.last + 1), insert: "" });
  return changes;
}

/** The changes that fold leftover blocks into the first; none when the text has a single block. */
export function frontmatterRepairs(text: string): TextChange[] {
  const layout = frontmatterLayout(text);
  return layout ? foldLeftovers(layout) : [];
}

/**
 * The change that takes away a block holding nothing at all (its two fences only, as removing the last
 * properties leaves it); none for any other text. The edit that removes the last property keeps the
 * fences, for a device adding one at the same time; once the block is seen empty after the edits have
 * met, the device that removed properties takes the fences away. Two devices doing it at once remove
 * the same characters.
 */
export function emptyBlockRemoval(text: string): TextChange[] {
  const layout = frontmatterLayout(text);
  if (!layout || layout.spans.length > 0 || layout.duplicates.length > 0) return [];
  const to = Math.min(text.length, lineStart(layout, layout.blocks.at(-1)!.close + 1));
  return [{ from: 0, to, insert: "" }];
}

/** The lines an added property writes, as `propertyEditChanges` puts them in the block. */
export function addedLines(edit: Extract<PropertyEdit, { kind: "add" }>): string {
  return entryText({ kind: "prop", prop: { key: edit.key, value: edit.value } });
}

/**
 * A property added here while another device took the last ones away, fences included, comes back as
 * bare lines at the top of the text. The device that added it (and only that one) puts the fences back
 * round those lines; none when the text has a block or does not start with them.
 */
export function rewrapAdded(text: string, lines: string): TextChange[] {
  if (frontmatterLayout(text) || !text.startsWith(lines + "\n")) return [];
  const end = lines.length + 1;
  return [
    { from: 0, to: 0, insert: "---\n" },
    { from: end, to: end, insert: "---\n" },
  ];
}

/**
 * Whether folding the note's repeats would take away a value it holds nowhere else (a key set on two
 * devices at once): that text goes to the note's history before the fold.
 */
export function repairsDropValues(text: string): boolean {
  const layout = frontmatterLayout(text);
  if (!layout) return false;
  const kept = new Set(layout.spans.map((s) => entryText(s.entry)));
  return layout.duplicates.some((s) => !kept.has(entryText(s.entry)));
}

/** The changes that make one edit, leftovers folded in as well; none when there is nothing to do. */
export function propertyEditChanges(text: string, edit: PropertyEdit): TextChange[] {
  const layout = frontmatterLayout(text);
  // A value set on a property removed meanwhile (or a whole block removed) brings that property back.
  if (edit.kind === "add" || (edit.kind === "value" && !(layout && findProp(layout, edit.index, edit.key)))) {
    const line = addedLines({ kind: "add", key: edit.key, value: edit.value });
    if (!layout) return [{ from: 0, to: 0, insert: `---\n${line}\n---\n` }];
    const at = lineStart(layout, layout.blocks.at(-1)!.close);
    return [...foldLeftovers(layout), { from: at, to: at, insert: line + "\n" }];
  }
  const span = layout && findProp(layout, edit.index, edit.key);
  if (!layout || !span || span.entry.kind !== "prop") return [];
  if (edit.kind === "remove") {
    // Only the property's own lines go, even when it is the last one: the fences stay, because a device
    // adding a property at the same time puts its line between them, and without them that line would
    // become body text. An empty block reads as no properties.
    return [...foldLeftovers(layout), { from: lineStart(layout, span.first), to: lineStart(layout, span.last + 1), insert: "" }];
  }
  const prop = edit.kind === "value" ? { key: span.entry.prop.key, value: edit.value } : { key: edit.to, value: span.entry.prop.value };
  const change = replaceLines(layout, span, entryText({ kind: "prop", prop, comment: span.entry.comment }).split("\n"));
  return [...foldLeftovers(layout), ...(change ? [change] : [])];
}

/** Applies changes computed on the text as it is now, the last first so that earlier offsets hold. */
export function applyTextChanges(text: Y.Text, changes: TextChange[]): void {
  // At one offset a removal goes before an insertion, or it would remove what was just inserted.
  for (const c of [...changes].sort((a, b) => b.from - a.from || b.to - a.to)) {
    if (c.to > c.from) text.delete(c.from, c.to - c.from);
    if (c.insert !== "") text.insert(c.from, c.insert);
  }
}
