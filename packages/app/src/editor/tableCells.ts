/** The one cell selection of the page: the table block, and what a copy puts on the clipboard. */
export interface TableCellSelection {
  block: HTMLElement;
  text: string;
  html: string;
}

let tableCellSelection: TableCellSelection | null = null;
let selectedCells: Element[] = [];

export function getTableCellSelection(): TableCellSelection | null {
  return tableCellSelection;
}

/** A cell's rendered text on one line: blanks around line breaks become one blank. */
export function cellText(cell: Element): string {
  const el = cell as HTMLElement;
  const raw = typeof el.innerText === "string" ? el.innerText : (el.textContent ?? "");
  return raw.replace(/\s*\n\s*/g, " ").trim();
}

function markdownCell(cell: Element | undefined): string {
  return cell ? cellText(cell).replace(/\|/g, "\\|") : "";
}

function markdownRow(cells: (Element | undefined)[]): string {
  return "| " + cells.map(markdownCell).join(" | ") + " |";
}

function cellPosition(cell: HTMLTableCellElement): [number, number] {
  return [(cell.parentElement as HTMLTableRowElement).rowIndex, cell.cellIndex];
}

export function clearCellSelection(): void {
  for (const cell of selectedCells) cell.classList.remove("is-cell-selected");
  selectedCells = [];
  tableCellSelection?.block.classList.remove("has-cell-selection");
  document.documentElement.classList.remove("cell-select-mode");
  tableCellSelection = null;
}

/** Selects the rectangle between two cells of a table and keeps its text and HTML for copy. */
export function selectCellRange(
  block: HTMLElement,
  table: HTMLTableElement,
  anchor: HTMLTableCellElement,
  other: HTMLTableCellElement,
): void {
  clearCellSelection();
  const [r1, c1] = cellPosition(anchor);
  const [r2, c2] = cellPosition(other);
  const rowFrom = Math.min(r1, r2);
  const rowTo = Math.max(r1, r2);
  const colFrom = Math.min(c1, c2);
  const colTo = Math.max(c1, c2);
  const rows = Array.from(table.rows);
  const cols: number[] = [];
  for (let c = colFrom; c <= colTo; c++) cols.push(c);

  for (let r = rowFrom; r <= rowTo; r++) {
    for (const c of cols) {
      const cell = rows[r]?.cells[c];
      if (cell) {
        cell.classList.add("is-cell-selected");
        selectedCells.push(cell);
      }
    }
  }
  block.classList.add("has-cell-selection");
  document.documentElement.classList.add("cell-select-mode");

  let text: string;
  let html: string;
  if (rowFrom === rowTo && colFrom === colTo) {
    text = cellText(anchor === other ? anchor : other);
    html = (anchor === other ? anchor : other).innerHTML;
  } else {
    const header = cols.map((c) => rows[0]?.cells[c]);
    const body: (Element | undefined)[][] = [];
    for (let r = Math.max(rowFrom, 1); r <= rowTo; r++) body.push(cols.map((c) => rows[r]?.cells[c]));
    text = [markdownRow(header), "| " + cols.map(() => "---").join(" | ") + " |", ...body.map(markdownRow)].join("\n");
    html =
      "<table><thead><tr>" +
      header.map((cell) => `<th>${cell?.innerHTML ?? ""}</th>`).join("") +
      "</tr></thead><tbody>" +
      body.map((row) => "<tr>" + row.map((cell) => `<td>${cell?.innerHTML ?? ""}</td>`).join("") + "</tr>").join("") +
      "</tbody></table>";
  }
  tableCellSelection = { block, text, html };
}

/** Mouse selection of cells on one rendered table: press on a cell, drag over others. */
export function attachCellSelection(block: HTMLElement, table: HTMLTableElement): void {
  table.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || event.detail > 1) return;
    const anchor = (event.target as Element).closest?.("td, th") as HTMLTableCellElement | null;
    if (!anchor || !table.contains(anchor)) return;
    event.preventDefault();
    selectCellRange(block, table, anchor, anchor);
    const over = (e: MouseEvent) => {
      if ((e.buttons & 1) === 0) return;
      const cell = (e.target as Element).closest?.("td, th") as HTMLTableCellElement | null;
      if (cell && table.contains(cell) && cell.closest("table") === table) selectCellRange(block, table, anchor, cell);
    };
    const up = () => {
      table.removeEventListener("mouseover", over);
      window.removeEventListener("mouseup", up, true);
    };
    table.addEventListener("mouseover", over);
    window.addEventListener("mouseup", up, true);
  });
}

let listenersInstalled = false;

/** Page-wide copy, press and key listeners of the cell selection (capture phase, installed once). */
export function installTableCellListeners(): void {
  if (listenersInstalled || typeof window === "undefined") return;
  listenersInstalled = true;
  window.addEventListener(
    "copy",
    (event) => {
      const sel = tableCellSelection;
      if (!sel || !sel.block.isConnected || !event.clipboardData) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      event.clipboardData.setData("text/plain", sel.text);
      event.clipboardData.setData("text/html", sel.html);
    },
    true,
  );
  window.addEventListener(
    "mousedown",
    (event) => {
      const sel = tableCellSelection;
      if (!sel) return;
      const table = sel.block.querySelector("table");
      if (!table || !table.contains(event.target as Node)) clearCellSelection();
    },
    true,
  );
  window.addEventListener(
    "keydown",
    (event) => {
      if (!tableCellSelection) return;
      if (event.key === "Escape" || (event.key.length === 1 && !event.ctrlKey && !event.metaKey)) clearCellSelection();
    },
    true,
  );
}
