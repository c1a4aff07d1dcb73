/**
 * The fixed light palette of every PDF. Set on the rendered document only, it overrides the theme tokens
 * there, so a PDF made while the dark theme is on still prints dark text on white.
 */
export const pdfPalette: ReadonlyArray<readonly [string, string]> = [
  ["--fg", "#1a1d24"],
  ["--fg-strong", "#0a0c11"],
  ["--fg-muted", "#5a6273"],
  ["--fg-faint", "#8a92a3"],
  ["--bg", "#ffffff"],
  ["--bg-2", "#f6f7f9"],
  ["--bg-3", "#eceef3"],
  ["--border", "#d5d9e0"],
  ["--border-strong", "#c2c8d2"],
  ["--accent", "#2456c8"],
  ["--accent-soft", "rgba(36,86,200,0.10)"],
  ["--code-bg", "#f0f2f6"],
  ["--code-bg-soft", "rgba(16,19,26,0.05)"],
  ["--code-fg", "#2b2f52"],
  ["--selection", "transparent"],
  ["--selection-focused", "transparent"],
  ["--syntax-keyword", "#6d5ce0"],
  ["--syntax-string", "#2e7d4f"],
  ["--syntax-number", "#b45309"],
  ["--syntax-fn", "#2563eb"],
  ["--syntax-type", "#0e7490"],
];

/** The palette as inline style declarations, in its order. */
export function pdfPaletteStyle(): string {
  return pdfPalette.map(([name, value]) => `${name}:${value};`).join("");
}
