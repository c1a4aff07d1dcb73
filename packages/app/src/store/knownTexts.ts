import type * as Y from "yjs";

/**
 * The string a shared text is known to hold, kept until the text changes. A long text put in a piece at a
 * time is held by many items: each full read joins them into a new string, which the engine copies whole
 * the first time anything looks into it (a tenth of a second for 50 MB, at every read: the dashboard's
 * excerpt, the search index, the mirror). The string the text was made from is flat already.
 */
const known = new WeakMap<Y.Text, string>();

/** Remembers that `text` holds `value` now; forgotten at its first change. */
export function knowText(text: Y.Text, value: string): void {
  if (known.has(text)) {
    known.set(text, value);
    return;
  }
  known.set(text, value);
  const forget = () => {
    known.delete(text);
    text.unobserve(forget);
  };
  text.observe(forget);
}

/** The text's string: the known one while it holds, else read from the document. */
export function textString(text: Y.Text): string {
  const value = known.get(text);
  if (value === undefined) return text.toString();
  // Observers run once a transaction ends: a change made in the one under way is seen here.
  const running = text.doc?._transaction;
  if (running && (running.changed as Map<unknown, unknown>).has(text)) return text.toString();
  return value;
}
