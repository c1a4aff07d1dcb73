import { wordCount } from "./noteDetails";

/** One replaced range of a text: [from, to) of the text before, replaced by `inserted` characters. */
export interface TextChange {
  from: number;
  to: number;
  inserted: number;
}

/** A Yjs text delta (retain, insert, delete in order) as the ranges it replaced, in the text before it. */
export function changesOfDelta(delta: readonly { retain?: number; insert?: unknown; delete?: number }[]): TextChange[] {
  const out: TextChange[] = [];
  let pos = 0;
  for (const op of delta) {
    if (op.retain) {
      pos += op.retain;
      continue;
    }
    const del = op.delete ?? 0;
    const ins = typeof op.insert === "string" ? op.insert.length : op.insert ? 1 : 0;
    const last = out[out.length - 1];
    // A deletion and an insertion at one place are one replacement.
    if (last && last.to === pos) {
      last.to += del;
      last.inserted += ins;
    } else out.push({ from: pos, to: pos + del, inserted: ins });
    pos += del;
  }
  return out;
}

const blank = /\s/;

/** The start of the run of non-blank characters that `pos` ends or lies in. */
function runStart(text: string, pos: number): number {
  while (pos > 0 && !blank.test(text[pos - 1])) pos--;
  return pos;
}

/** The end of the run of non-blank characters that starts at or holds `pos`. */
function runEnd(text: string, pos: number): number {
  while (pos < text.length && !blank.test(text[pos])) pos++;
  return pos;
}

/**
 * The word count of `after`, given the count of `before` and the changes between them: only the
 * words that the changes touch are counted again, each change widened to the blanks around it.
 */
export function recount(words: number, before: string, after: string, changes: readonly TextChange[]): number {
  let shift = 0;
  for (let i = 0; i < changes.length; ) {
    const from = runStart(before, changes[i].from);
    let to = runEnd(before, changes[i].to);
    let grown = changes[i].inserted - (changes[i].to - changes[i].from);
    const startShift = shift;
    // Changes whose widened ranges meet are counted together.
    for (i++; i < changes.length && changes[i].from <= to; i++) {
      to = runEnd(before, Math.max(to, changes[i].to));
      grown += changes[i].inserted - (changes[i].to - changes[i].from);
    }
    words += wordCount(after.slice(from + startShift, to + startShift + grown)) - wordCount(before.slice(from, to));
    shift = startShift + grown;
  }
  return words;
}
