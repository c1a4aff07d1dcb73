/**
 * Where a table may start, the one rule the editor's parser and the renderer both follow (GFM): a header
 * row with a pipe, directly followed by a delimiter row with as many cells, both inside the block that
 * holds them. A line that only continues a paragraph lazily — written under a list item or a quote
 * without its indentation or its ">" — belongs to that paragraph and cannot begin a table.
 */
export interface TableStartLines {
  /** The two lines' text without the container markup (quote markers, list indentation). */
  header: string;
  delimiter: string;
  /** The line lies outside the container of the paragraph before it (a lazy continuation). */
  headerLazy: boolean;
  delimiterLazy: boolean;
}

const delimiterCell = /^:?-+:?$/;

/** A row's cells: outer pipes dropped, split at every pipe not escaped by a backslash. */
export function tableCells(row: string): string[] {
  let text = row.trim();
  if (text.startsWith("|")) text = text.slice(1);
  if (text.endsWith("|") && !text.endsWith("\\|")) text = text.slice(0, -1);
  const cells: string[] = [];
  let cell = "";
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (ch === "\\" && i + 1 < text.length) {
      cell += ch + text[++i];
    } else if (ch === "|") {
      cells.push(cell.trim());
      cell = "";
    } else cell += ch;
  }
  cells.push(cell.trim());
  return cells;
}

function hasUnescapedPipe(text: string): boolean {
  for (let i = 0; i < text.length; i++) {
    if (text[i] === "\\") i++;
    else if (text[i] === "|") return true;
  }
  return false;
}

export function tableMayStart(lines: TableStartLines): boolean {
  if (lines.headerLazy || lines.delimiterLazy) return false;
  if (!hasUnescapedPipe(lines.header)) return false;
  const delimiter = lines.delimiter.trim();
  if (!/^[|:\-\s]+$/.test(delimiter) || !delimiter.includes("-")) return false;
  const aligns = tableCells(delimiter);
  if (!aligns.every((cell) => delimiterCell.test(cell))) return false;
  // A delimiter row of one cell needs a pipe, or it is a setext heading's underline or a rule.
  if (aligns.length === 1 && !delimiter.includes("|")) return false;
  return tableCells(lines.header).length === aligns.length;
}
