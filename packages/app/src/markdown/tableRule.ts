import type { MarkdownIt } from "markdown-it";
import { tableMayStart } from "./tableStart";

type BlockRule = Parameters<MarkdownIt["block"]["ruler"]["at"]>[1];
type BlockState = Parameters<BlockRule>[0];

/** markdown-it's own table rule, asked only where the shared rule lets a table start. */
export function gfmTableStart(md: MarkdownIt): void {
  const rules = (md.block.ruler as unknown as { __rules__: { name: string; fn: BlockRule; alt: string[] }[] }).__rules__;
  const own = rules.find((r) => r.name === "table");
  if (!own) return;
  const ownRule = own.fn;
  const text = (state: BlockState, line: number) => state.src.slice(state.bMarks[line] + state.tShift[line], state.eMarks[line]);
  const lazy = (state: BlockState, line: number) => state.sCount[line] < state.blkIndent;
  const guarded: BlockRule = (state, startLine, endLine, silent) =>
    startLine + 1 < endLine &&
    tableMayStart({
      header: text(state, startLine),
      delimiter: text(state, startLine + 1),
      headerLazy: lazy(state, startLine),
      delimiterLazy: lazy(state, startLine + 1),
    }) &&
    ownRule(state, startLine, endLine, silent);
  md.block.ruler.at("table", guarded, { alt: [...own.alt] });
}
