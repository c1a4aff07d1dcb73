import { syntaxTree } from "@codemirror/language";
import { RangeSet, type EditorState, type Range } from "@codemirror/state";
import { Decoration, type DecorationSet } from "@codemirror/view";
import type { SyntaxNode } from "@lezer/common";
import { frontmatterEnd } from "./frontmatter";
import { liveTagPattern, liveWikiLinkPattern, matchesIn } from "./livePatterns";
import { BulletWidget, HorizontalRuleWidget, ImageWidget, TaskCheckboxWidget } from "./liveWidgets";
import { lastStartingAtOrBefore, revealedLines, revealsAny } from "./revealed";

/** Syntax marks hidden on lines without a cursor. */
export const hiddenMarkNodes = new Set([
  "HeaderMark",
  "EmphasisMark",
  "StrikethroughMark",
  "CodeMark",
  "LinkMark",
  "QuoteMark",
  "SubscriptMark",
  "SuperscriptMark",
]);

const headingLines = [1, 2, 3, 4, 5, 6].map((n) => Decoration.line({ class: `cm-lp-h${n}` }));
const quoteLine = Decoration.line({ class: "cm-lp-quote" });
const doneLine = Decoration.line({ class: "cm-lp-task-done" });
/** A done task's text, from its first character: the strike-through leaves the blank after the box alone. */
const doneText = Decoration.mark({ class: "cm-lp-task-text" });
const codeMark = Decoration.mark({ class: "cm-lp-code" });
const wikiMark = Decoration.mark({ class: "cm-lp-wikilink" });
const tagMark = Decoration.mark({ class: "cm-lp-tag" });
const hiddenDeco = Decoration.replace({});
const bullet = Decoration.replace({ widget: new BulletWidget() });
const rule = Decoration.replace({ widget: new HorizontalRuleWidget() });
const imagePattern = /^!\[([^\]]*)\]\(([^)\s]*)/;

export interface InlineDecorations {
  decorations: DecorationSet;
  atomic: RangeSet<Decoration>;
}

/** What one pass of the inline decorations gathers, and what it reads while it does. */
interface InlineScan {
  state: EditorState;
  ranges: readonly { from: number; to: number }[];
  fmEnd: number;
  revealed: Set<number>;
  isRevealed(pos: number): boolean;
  isCovered(from: number, to: number): boolean;
  lineOf(pos: number): number;
  deco: Range<Decoration>[];
  replaced: Range<Decoration>[];
  hidden: [number, number][];
  hide(from: number, to: number): void;
  /** Lines already given their quote class. */
  quoted: Set<number>;
}

/** Decorates one syntax node; answers whether the walk goes into its children. */
function visitNode(scan: InlineScan, node: SyntaxNode): boolean {
  const { state, ranges, fmEnd, revealed, isRevealed, isCovered, lineOf, deco, replaced, hide, quoted } = scan;
  const doc = state.doc;
  const name = node.name;
  if (name === "Document") return true;
  if (node.to <= fmEnd || isCovered(node.from, node.to)) return false;
  const heading = /^ATXHeading([1-6])$/.exec(name);
  if (heading) {
    deco.push(headingLines[Number(heading[1]) - 1].range(doc.lineAt(node.from).from));
    return true;
  }
  switch (name) {
    case "HorizontalRule":
      if (!isRevealed(node.from)) replaced.push(rule.range(node.from, node.to));
      return false;
    case "Image": {
      if (isRevealed(node.from)) return true;
      const m = imagePattern.exec(state.sliceDoc(node.from, node.to));
      if (!m) return true;
      replaced.push(Decoration.replace({ widget: new ImageWidget(m[2], m[1]) }).range(node.from, node.to));
      return false;
    }
    case "InlineCode":
      deco.push(codeMark.range(node.from, node.to));
      return true;
    case "ListMark": {
      const item = node.parent;
      if (isRevealed(node.from) || item?.name !== "ListItem" || item.parent?.name !== "BulletList") return false;
      if (item.getChild("Task")) {
        hide(node.from, Math.min(node.to + 1, doc.lineAt(node.from).to));
      } else {
        replaced.push(bullet.range(node.from, node.to));
      }
      return false;
    }
    case "TaskMarker": {
      const checked = /\[[xX]\]/.test(state.sliceDoc(node.from, node.to));
      replaced.push(Decoration.replace({ widget: new TaskCheckboxWidget(checked, node.from) }).range(node.from, node.to));
      if (checked) {
        const line = doc.lineAt(node.from);
        deco.push(doneLine.range(line.from));
        const text = node.to + (/^\s*/.exec(doc.sliceString(node.to, line.to))?.[0].length ?? 0);
        if (text < line.to) deco.push(doneText.range(text, line.to));
      }
      return false;
    }
    case "Table":
      return false;
    case "FencedCode": {
      const first = doc.lineAt(node.from);
      if (doc.sliceString(first.from, node.from).trim() !== "") return false;
      // Without a revealed line the block is rendered by the block decorations.
      return revealsAny(revealed, first.number, lineOf(node.to));
    }
    case "Blockquote": {
      for (const r of ranges) {
        const from = Math.max(node.from, r.from);
        const to = Math.min(node.to, r.to);
        if (from > to) continue;
        for (let n = lineOf(from); n <= lineOf(to); n++) {
          // A quote inside a quote shares its lines: one class each.
          if (quoted.has(n)) continue;
          quoted.add(n);
          deco.push(quoteLine.range(doc.line(n).from));
        }
      }
      return true;
    }
    case "URL": {
      const parent = node.parent?.name;
      if (!isRevealed(node.from) && (parent === "Link" || parent === "Image")) hide(node.from, node.to);
      return false;
    }
    case "LinkLabel": {
      // A reference link's label, "[]" of "[texte][]" or "[ref]" of "[texte][ref]", goes with the
      // link's address; a definition's own label ("[ref]: …") stays.
      const parent = node.parent?.name;
      if (!isRevealed(node.from) && (parent === "Link" || parent === "Image")) hide(node.from, node.to);
      return false;
    }
  }
  if (hiddenMarkNodes.has(name)) {
    if (name === "CodeMark" && node.parent?.name === "FencedCode") return false;
    if (isRevealed(node.from)) return false;
    let to = node.to;
    if ((name === "HeaderMark" || name === "QuoteMark") && state.sliceDoc(to, to + 1) === " ") to++;
    hide(node.from, to);
    return false;
  }
  return true;
}

/**
 * Walks the syntax tree over the visible ranges. A node that reaches into the next visible range is entered
 * again there (its children in that range need the walk); what it drew the first time is not drawn twice.
 */
function walkTree(scan: InlineScan): void {
  const { ranges, deco, replaced, hidden } = scan;
  const tree = syntaxTree(scan.state);
  let prevTo = -1;
  for (const r of ranges) {
    const seenTo = prevTo;
    tree.iterate({
      from: r.from,
      to: r.to,
      enter: (ref) => {
        if (ref.from > seenTo) return visitNode(scan, ref.node);
        const sizes = [deco.length, replaced.length, hidden.length];
        const descend = visitNode(scan, ref.node);
        deco.length = sizes[0];
        replaced.length = sizes[1];
        hidden.length = sizes[2];
        return descend;
      },
    });
    prevTo = r.to;
  }
}

/** Wiki links and tags, line by line (a textual scan: inside inline code too). */
function scanLinksAndTags(scan: InlineScan): void {
  const { state, ranges, fmEnd, revealed, isCovered, lineOf, deco, hide } = scan;
  const doc = state.doc;
  const scanned = new Set<number>();
  for (const r of ranges) {
    for (let n = lineOf(Math.max(r.from, fmEnd)); n <= lineOf(r.to); n++) {
      const line = doc.line(n);
      if (line.to <= fmEnd || isCovered(line.from, line.to) || scanned.has(n)) continue;
      scanned.add(n);
      const shown = revealed.has(n);
      if (line.text.includes("[[")) {
        for (const m of matchesIn(liveWikiLinkPattern, line.text, line.from)) {
          deco.push(wikiMark.range(m.from, m.to));
          if (shown) continue;
          const alias = m.match[2];
          hide(m.from, alias === undefined ? m.from + 2 : m.from + 2 + m.match[1].length + 1);
          hide(m.to - 2, m.to);
        }
      }
      if (line.text.includes("#")) {
        for (const m of matchesIn(liveTagPattern, line.text, line.from)) {
          deco.push(tagMark.range(m.from + m.match[1].length, m.to));
        }
      }
    }
  }
}

/** Hidden runs merged where they overlap (a wiki link's brackets are also link marks), sorted. */
function mergeRuns(hidden: [number, number][]): [number, number][] {
  const sorted = [...hidden].sort((a, b) => a[0] - b[0] || b[1] - a[1]);
  const merged: [number, number][] = [];
  for (const [from, to] of sorted) {
    const last = merged[merged.length - 1];
    if (last && from <= last[1]) last[1] = Math.max(last[1], to);
    else merged.push([from, to]);
  }
  return merged;
}

/**
 * Inline live-preview decorations over the given ranges (the editor's visible ranges), leaving
 * alone the front matter and the `covered` ranges (rendered blocks and folded toggle bodies).
 */
export function buildInlineDecorations(
  state: EditorState,
  ranges: readonly { from: number; to: number }[],
  covered: readonly (readonly [number, number])[],
): InlineDecorations {
  const doc = state.doc;
  const fmEnd = frontmatterEnd(doc);
  const revealed = revealedLines(state);
  const lineOf = (pos: number) => doc.lineAt(pos).number;
  const isRevealed = (pos: number) => revealed.has(lineOf(pos));
  const isCovered = (from: number, to: number) => {
    const i = lastStartingAtOrBefore(covered, from);
    return i >= 0 && covered[i][1] >= to;
  };

  const hidden: [number, number][] = [];
  const scan: InlineScan = {
    state,
    ranges,
    fmEnd,
    revealed,
    isRevealed,
    isCovered,
    lineOf,
    deco: [],
    replaced: [],
    hidden,
    hide: (from, to) => {
      if (to > from) hidden.push([from, to]);
    },
    quoted: new Set(),
  };
  walkTree(scan);
  scanLinksAndTags(scan);

  const merged = mergeRuns(hidden);
  const widgets = scan.replaced.filter((w) => !merged.some(([f, t]) => w.from < t && w.to > f));
  for (const [from, to] of merged) widgets.push(hiddenDeco.range(from, to));

  const atomic = Decoration.set(widgets, true);
  return { decorations: Decoration.set([...scan.deco, ...widgets], true), atomic };
}
