import type { StateBlock } from "markdown-it";
import { escapeHtml } from "./escapeHtml";
import type { MarkdownIt } from "markdown-it";

const OPENER = /^:::toggle\s*(.*)$/;

/** Block rule for collapsible sections: ":::toggle Title" … ":::". */
function toggleBlock(state: StateBlock, startLine: number, endLine: number, silent: boolean): boolean {
  if (state.sCount[startLine] - state.blkIndent >= 4) return false;
  const start = state.bMarks[startLine] + state.tShift[startLine];
  if (state.src.charCodeAt(start) !== 0x3a /* : */) return false;
  const opener = OPENER.exec(state.src.slice(start, state.eMarks[startLine]));
  if (!opener) return false;
  if (silent) return true;

  // The first ":::" line of the container closes it, so toggles do not nest. Without one the
  // toggle runs to the end of its container (a non-empty line indented less than it).
  let closeLine = -1;
  let bodyEnd = endLine;
  for (let line = startLine + 1; line < endLine; line++) {
    const pos = state.bMarks[line] + state.tShift[line];
    const max = state.eMarks[line];
    if (pos < max && state.sCount[line] < state.blkIndent) {
      bodyEnd = line;
      break;
    }
    if (state.src.slice(pos, max).trim() === ":::") {
      closeLine = bodyEnd = line;
      break;
    }
  }

  const open = state.push("toggle_open", "details", 1);
  open.block = true;
  open.info = opener[1].trim() || "Détails";
  open.map = [startLine, bodyEnd];
  open.markup = ":::toggle";

  const oldParent = state.parentType;
  const oldLineMax = state.lineMax;
  state.parentType = "toggle" as typeof state.parentType;
  state.lineMax = bodyEnd;
  state.md.block.tokenize(state, startLine + 1, bodyEnd);
  state.parentType = oldParent;
  state.lineMax = oldLineMax;

  const close = state.push("toggle_close", "details", -1);
  close.block = true;
  close.markup = ":::";
  state.line = closeLine >= 0 ? closeLine + 1 : bodyEnd;
  return true;
}

export function toggleRules(md: MarkdownIt): void {
  md.block.ruler.before("fence", "toggle", toggleBlock);
  md.renderer.rules.toggle_open = (tokens, idx) =>
    `<details class="md-toggle"><summary>${escapeHtml(tokens[idx].info)}</summary>\n`;
  md.renderer.rules.toggle_close = () => "</details>\n";
}
