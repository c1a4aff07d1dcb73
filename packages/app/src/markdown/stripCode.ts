// Code removal by hand-written scanning: reading a large workspace's links and tags goes through this for
// every note, and jumping from mark to mark with indexOf touches only the fences and backquotes instead of
// trying two patterns at every character.
//
// The rules, which the links and tags already stored depend on:
// - a fenced block opens at three backquotes anywhere, or at "~~~" after nothing but spaces and tabs on
//   its line (the block then starts at that line's start);
// - whichever kind opens first holds the other kind as plain content;
// - a backquote block ends after the next three backquotes, a tilde block after the next "~~~" led by
//   nothing but spaces and tabs on its line; an unclosed block runs to the end of the text;
// - each block becomes one space, then each inline span (a backquote to the next one on the same line, no
//   line feed between) of what is left becomes one space too.

/** A line start as multi-line patterns count them: after any of the four line terminators. */
function isLineTerminator(code: number): boolean {
  return code === 0x0a || code === 0x0d || code === 0x2028 || code === 0x2029;
}

/** Where the line holding `at` starts if only spaces and tabs lie before `at` on it, else -1. */
function blankLineStartBefore(text: string, at: number): number {
  let i = at;
  while (i > 0) {
    const code = text.charCodeAt(i - 1);
    if (code === 0x20 || code === 0x09) i--;
    else return isLineTerminator(code) ? i : -1;
  }
  return 0;
}

/** The first "~~~" at or after `from` that opens its line (spaces and tabs aside): its line start and position. */
function nextTildeFence(text: string, from: number): { lineStart: number; at: number } | null {
  for (let at = text.indexOf("~~~", from); at >= 0; at = text.indexOf("~~~", at + 1)) {
    const lineStart = blankLineStartBefore(text, at);
    if (lineStart >= from) return { lineStart, at };
  }
  return null;
}

function withoutFencedBlocks(text: string): string {
  const parts: string[] = [];
  let pos = 0;
  // Candidates kept between blocks, so that a far mark is not searched for again after each block.
  let backquotes = text.indexOf("```");
  let tilde = nextTildeFence(text, 0);
  for (;;) {
    if (backquotes >= 0 && backquotes < pos) backquotes = text.indexOf("```", pos);
    if (tilde && tilde.lineStart < pos) tilde = nextTildeFence(text, pos);
    if (backquotes < 0 && !tilde) break;
    let start: number;
    let end: number;
    if (backquotes >= 0 && (!tilde || backquotes < tilde.lineStart)) {
      start = backquotes;
      const close = text.indexOf("```", start + 3);
      end = close < 0 ? text.length : close + 3;
    } else {
      start = tilde!.lineStart;
      const close = nextTildeFence(text, tilde!.at + 3);
      end = close ? close.at + 3 : text.length;
    }
    parts.push(text.slice(pos, start), " ");
    pos = end;
  }
  if (pos === 0) return text;
  parts.push(text.slice(pos));
  return parts.join("");
}

function withoutInlineSpans(text: string): string {
  const parts: string[] = [];
  let pos = 0;
  let lineFeed = -1; // the first "\n" after the current backquote, kept while it lies ahead
  let open = text.indexOf("`");
  while (open >= 0) {
    const close = text.indexOf("`", open + 1);
    if (close < 0) break;
    if (lineFeed <= open) {
      lineFeed = text.indexOf("\n", open + 1);
      if (lineFeed < 0) lineFeed = text.length;
    }
    if (lineFeed < close) {
      // No span opens at this backquote: the next one is on a later line.
      open = close;
      continue;
    }
    parts.push(text.slice(pos, open), " ");
    pos = close + 1;
    open = text.indexOf("`", pos);
  }
  if (pos === 0) return text;
  parts.push(text.slice(pos));
  return parts.join("");
}

/** The text with each fenced block and inline code span replaced by one space. */
export function stripCode(text: string): string {
  const fenced = withoutFencedBlocks(text);
  return fenced.includes("`") ? withoutInlineSpans(fenced) : fenced;
}
