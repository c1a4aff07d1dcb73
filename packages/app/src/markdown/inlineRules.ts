import type { MarkdownIt } from "markdown-it";
import type { StateInline } from "markdown-it";
import { escapeHtml } from "./escapeHtml";
import { TAG_BODY, isTagName } from "./tagSyntax";

/**
 * Where the "]]" closing a "[[" whose inner text starts at `from` is: the first "]]" on the
 * same line, with no "[" before it; -1 otherwise. The scan stops at the first "[" or line
 * feed, so a line full of unmatched "[[" is still read once in total.
 */
function closeOfWikiLink(src: string, from: number, max: number): number {
  for (let i = from; i < max; i++) {
    const code = src.charCodeAt(i);
    if (code === 0x5d /* ] */) {
      if (i + 1 < max && src.charCodeAt(i + 1) === 0x5d) return i;
    } else if (code === 0x5b /* [ */ || code === 0x0a /* \n */) {
      return -1;
    }
  }
  return -1;
}

function wikiLink(state: StateInline, silent: boolean): boolean {
  const start = state.pos;
  const src = state.src;
  if (src.charCodeAt(start) !== 0x5b || src.charCodeAt(start + 1) !== 0x5b) return false;
  const close = closeOfWikiLink(src, start + 2, state.posMax);
  if (close < 0) return false;
  const inner = src.slice(start + 2, close);
  const bar = inner.indexOf("|");
  const target = (bar < 0 ? inner : inner.slice(0, bar)).trim();
  // Blank, or nothing to lead to: "[[ ]]" and "[[|x]]" stay text, as extraction ignores them too.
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
  const before = start === 0 ? 0x20 : state.src.charCodeAt(start - 1);
  if (before !== 0x20 && before !== 0x28 /* ( */ && !/\s/.test(String.fromCharCode(before))) return false;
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
