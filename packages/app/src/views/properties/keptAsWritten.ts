import { isBlockScalarHeader, lineKey, type FrontmatterEntry } from "../../store";

/** A property the form does not edit (a nested map, a block scalar, a value over several lines). */
export interface KeptProperty {
  key: string;
  /** its lines below the key line, and any value on the key line, as written (indentation taken off) */
  text: string;
}

/**
 * The properties kept as written, by the place of their key line among the entries: they are shown as they
 * stand and never written back, since an edit of the first line alone would leave the rest to merge into it.
 */
export function keptAsWritten(entries: readonly FrontmatterEntry[]): Map<number, KeptProperty> {
  const kept = new Map<number, KeptProperty>();
  let open: { at: number; key: string; lines: string[] } | null = null;
  const close = () => {
    if (open) kept.set(open.at, { key: open.key, text: open.lines.join("\n") });
    open = null;
  };
  entries.forEach((entry, i) => {
    if (entry.kind !== "raw") return close();
    if (open && (entry.line.trim() === "" || /^\s/.test(entry.line))) {
      open.lines.push(entry.line.trim());
      return;
    }
    close();
    const key = lineKey(entry.line);
    if (key === null) return;
    const first = entry.line.slice(entry.line.indexOf(":") + 1).trim();
    open = { at: i, key, lines: first && !isBlockScalarHeader(first) ? [first] : [] };
  });
  close();
  return kept;
}
