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

import { partitionPoint } from "../util/partitionPoint";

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

/** Each fenced block as a [start, end) pair, in order, flat: [s0, e0, s1, e1, ...]. */
function fencedBlocks(text: string): number[] {
  const ranges: number[] = [];
  let pos = 0;
  // Candidates kept between blocks, so that a far mark is not searched for again after each block.
  let backquotes = text.indexOf("```");
  let tilde = nextTildeFence(text, 0);
  for (;;) {
    if (backquotes >= 0 && backquotes < pos) backquotes = text.indexOf("```", pos);
    if (tilde && tilde.lineStart < pos) tilde = nextTildeFence(text, pos);
    if (backquotes < 0 && !tilde) return ranges;
    if (backquotes >= 0 && (!tilde || backquotes < tilde.lineStart)) {
      const close = text.indexOf("```", backquotes + 3);
      ranges.push(backquotes, (pos = close < 0 ? text.length : close + 3));
    } else {
      const close = nextTildeFence(text, tilde!.at + 3);
      ranges.push(tilde!.lineStart, (pos = close ? close.at + 3 : text.length));
    }
  }
}

/** Index (even) of the last range starting at or before `at`, or -2 if none does. */
function lastRangeFrom(ranges: readonly number[], at: number): number {
  const after = partitionPoint(ranges.length / 2, (i) => ranges[2 * i] <= at);
  return after > 0 ? 2 * (after - 1) : -2;
}

/** The range holding `at` (its even index), or -1. */
function rangeHolding(ranges: readonly number[], at: number): number {
  const i = lastRangeFrom(ranges, at);
  return i >= 0 && at < ranges[i + 1] ? i : -1;
}

/** The first `mark` (one character) at or after `from` outside every range, or -1. */
function nextOutside(text: string, mark: string, from: number, ranges: readonly number[]): number {
  for (let at = text.indexOf(mark, from); at >= 0; at = text.indexOf(mark, at)) {
    const holder = rangeHolding(ranges, at);
    if (holder < 0) return at;
    at = ranges[holder + 1];
  }
  return -1;
}

/**
 * What code removal takes away, as [start, end) pairs of the text, in order, flat; each pair becomes one
 * space. An inline span is found among what the fenced blocks leave, so it may hold whole blocks.
 */
export function codeRanges(text: string): number[] {
  const fences = text.includes("```") || text.includes("~~~") ? fencedBlocks(text) : [];
  if (!text.includes("`")) return fences;
  const ranges: number[] = [];
  let fence = 0; // the first block not yet copied to `ranges`
  let lineFeed = -1; // the first kept "\n" after the current backquote, kept while it lies ahead
  let open = nextOutside(text, "`", 0, fences);
  while (open >= 0) {
    const close = nextOutside(text, "`", open + 1, fences);
    if (close < 0) break;
    if (lineFeed <= open) {
      lineFeed = nextOutside(text, "\n", open + 1, fences);
      if (lineFeed < 0) lineFeed = text.length;
    }
    if (lineFeed < close) {
      // No span opens at this backquote: the next one is on a later line.
      open = close;
      continue;
    }
    for (; fence < fences.length && fences[fence] < open; fence += 2) ranges.push(fences[fence], fences[fence + 1]);
    // Blocks between the two backquotes are inside the span.
    while (fence < fences.length && fences[fence] < close) fence += 2;
    ranges.push(open, close + 1);
    open = nextOutside(text, "`", close + 1, fences);
  }
  for (; fence < fences.length; fence += 2) ranges.push(fences[fence], fences[fence + 1]);
  return ranges;
}

/** text[from, to) with each range inside it replaced by one space. */
function withRangesBlanked(text: string, from: number, to: number, ranges: readonly number[]): string {
  let i = lastRangeFrom(ranges, from);
  i = i >= 0 && ranges[i] >= from ? i : i + 2;
  if (i >= ranges.length || ranges[i] >= to) return text.slice(from, to);
  const parts: string[] = [];
  let pos = from;
  for (; i < ranges.length && ranges[i] < to; i += 2) {
    parts.push(text.slice(pos, ranges[i]), " ");
    pos = ranges[i + 1];
  }
  parts.push(text.slice(pos, to));
  return parts.join("");
}

/** The text with each fenced block and inline code span replaced by one space. */
export function stripCode(text: string): string {
  const ranges = codeRanges(text);
  return ranges.length === 0 ? text : withRangesBlanked(text, 0, text.length, ranges);
}

/**
 * The lines of `stripCode(text)` (split at "\n") that may hold `mark`, in order: every line that does is
 * among them. Patterns that never cross a line feed read these instead of the whole text, so notes full of
 * code and prose pay only for their few lines with links or tags.
 */
export function strippedLinesHolding(text: string, mark: string): string[] {
  let at = text.indexOf(mark);
  if (at < 0) return [];
  const ranges = codeRanges(text);
  const lines: string[] = [];
  while (at >= 0) {
    const holder = rangeHolding(ranges, at);
    if (holder >= 0) {
      at = text.indexOf(mark, ranges[holder + 1]);
      continue;
    }
    let start = at;
    for (;;) {
      const feed = start > 0 ? text.lastIndexOf("\n", start - 1) : -1;
      const inCode = feed < 0 ? -1 : rangeHolding(ranges, feed);
      if (inCode < 0) {
        start = feed + 1;
        break;
      }
      start = ranges[inCode];
    }
    let end = nextOutside(text, "\n", at, ranges);
    if (end < 0) end = text.length;
    lines.push(withRangesBlanked(text, start, end, ranges));
    at = end < text.length ? text.indexOf(mark, end + 1) : -1;
  }
  return lines;
}
