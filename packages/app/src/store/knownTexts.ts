import type * as Y from "yjs";

/**
 * The string a shared text is known to hold, kept until the text changes. A long text put in a piece at a
 * time is held by many items: each full read joins them into a new string, which the engine copies whole
 * the first time anything looks into it (a tenth of a second for 50 MB, at every read: the dashboard's
 * excerpt, the search index, the mirror). The string the text was made from is flat already.
 */
const known = new WeakMap<Y.Text, string>();
const followed = new WeakSet<Y.Doc>();

/** Forgets a text's string once a transaction changed it, before any observer can read it. */
function follow(doc: Y.Doc): void {
  if (followed.has(doc)) return;
  followed.add(doc);
  doc.on("beforeObserverCalls", (transaction) => {
    for (const type of transaction.changed.keys()) known.delete(type as unknown as Y.Text);
  });
}

/** Remembers that `text` (part of a document) holds `value` now; forgotten at its first change. */
export function knowText(text: Y.Text, value: string): void {
  if (!text.doc) return;
  follow(text.doc);
  known.set(text, value);
}

/** The text's string: the known one while it holds, else read from the document. */
export function textString(text: Y.Text): string {
  const value = known.get(text);
  if (value === undefined) return text.toString();
  // The transaction under way changed it: its observers have not run yet.
  const running = text.doc?._transaction;
  if (running && (running.changed as Map<unknown, unknown>).has(text)) return text.toString();
  return value;
}
