import type { MarkdownIt } from "markdown-it";
import type { StateInline } from "markdown-it";
import { escapeHtml } from "./escapeHtml";
import { TAG_BODY, isTagName } from "./tagSyntax";

// The first "]]" and the first line feed at or after a position, remembered per inline block:
// each later search starts past the previous hit, so a note full of unmatched "[[" is
// scanned once in total, not once per "[[".
interface Scan {
  from: number;
  close: number; // -1: none left in the text
  newline: number;
}
const scans = new WeakMap<StateInline, Scan>();

/** Where the "]]" closing a "[[" is, when it stands on the same line; -1 otherwise. */
function nextCloseOnLine(state: StateInline, from: number): number {
  let scan = scans.get(state);
  if (!scan || from < scan.from) {
    scan = { from, close: -2, newline: -2 };
    scans.set(state, scan);
  }
  scan.from = from;
  if (scan.close !== -1 && scan.close < from) scan.close = state.src.indexOf("]]", from);
  if (scan.newline !== -1 && scan.newline < from) scan.newline = state.src.indexOf("\n", from);
  if (scan.close < 0) return -1;
  const lineEnd = scan.newline < 0 ? state.posMax : Math.min(scan.newline, state.posMax);
  return scan.close + 2 <= lineEnd ? scan.close : -1;
}

function wikiLink(state: StateInline, silent: boolean): boolean {
  const start = state.pos;
  if (state.src.charCodeAt(start) !== 0x5b || state.src.charCodeAt(start + 1) !== 0x5b) return false;
  const close = nextCloseOnLine(state, start + 2);
  if (close < 0) return false;
  const bracket = state.src.indexOf("[", start + 2);
  if (bracket >= 0 && bracket < close) return false;
  const inner = state.src.slice(start + 2, close);
  if (inner.trim() === "") return false;
  const bar = inner.indexOf("|");
  const target = (bar < 0 ? inner : inner.slice(0, bar)).trim();
  // Nothing to lead to: "[[|x]]" stays text, as extraction ignores it too.
  if (target === "") return false;
  const alias = bar < 0 ? "" : inner.slice(bar + 1).trim();
  if (!silent) {
    const token = state.push("wikilink", "a", 0);
    token.meta = { target, alias: alias || target };
    token.markup = "[[";
  }
  state.pos = close + 2;
  return true;
}

const TAG_AT = new RegExp(TAG_BODY, "uy");

function inlineTag(state: StateInline, silent: boolean): boolean {
  const start = state.pos;
  if (state.src.charCodeAt(start) !== 0x23) return false;
  const before = start === 0 ? " " : state.src[start - 1];
  if (!/\s/.test(before) && before !== "(") return false;
  TAG_AT.lastIndex = start + 1;
  const m = TAG_AT.exec(state.src);
  if (!m || m.index + m[0].length > state.posMax || !isTagName(m[0])) return false;
  if (!silent) {
    const token = state.push("tolvar_tag", "span", 0);
    token.meta = { tag: m[0] };
    token.markup = "#";
  }
  state.pos = start + 1 + m[0].length;
  return true;
}

/** Wiki links "[[target|alias]]" and tag chips "#tag/sub". */
export function inlineRules(md: MarkdownIt): void {
  md.inline.ruler.before("link", "wikilink", wikiLink);
  md.inline.ruler.after("emphasis", "tolvar_tag", inlineTag);
  md.renderer.rules.wikilink = (tokens, idx) => {
    const { target, alias } = tokens[idx].meta as { target: string; alias: string };
    return `<a class="wikilink" data-target="${escapeHtml(target)}" href="#">${escapeHtml(alias)}</a>`;
  };
  md.renderer.rules.tolvar_tag = (tokens, idx) => {
    const tag = escapeHtml((tokens[idx].meta as { tag: string }).tag);
    return `<span class="tag-chip" data-tag="${tag}">#${tag}</span>`;
  };
}
