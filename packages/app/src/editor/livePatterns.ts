/** "[[target]]" or "[[target|alias]]" on one line. */
export const liveWikiLinkPattern = /\[\[([^\]\n|]+)(?:\|([^\]\n]+))?\]\]/g;

/** "#name" at the start of a line or after a blank or "("; digits-only names count too. */
export const liveTagPattern = /(^|[\s(])(#[\p{L}\p{N}_\-/]+)/gu;

export interface TextMatch {
  from: number;
  to: number;
  match: RegExpExecArray;
}

/** Every match of a global pattern in a line's text, offsets relative to the document. */
export function matchesIn(pattern: RegExp, text: string, offset: number): TextMatch[] {
  const out: TextMatch[] = [];
  pattern.lastIndex = 0;
  for (let m = pattern.exec(text); m; m = pattern.exec(text)) {
    out.push({ from: offset + m.index, to: offset + m.index + m[0].length, match: m });
    if (m[0].length === 0) pattern.lastIndex++;
  }
  return out;
}
