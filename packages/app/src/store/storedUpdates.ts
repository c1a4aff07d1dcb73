/**
 * How document updates are kept as IndexedDB values. Small updates (keystrokes, renames) stay plain bytes,
 * y-indexeddb's own form. A large one (the merged document, a big import) is kept as a Blob: the browser
 * stores and reads it as a file off the page's thread, where a large byte array is copied through the
 * page's main thread when read — two to three times slower for the 25 MB of a 10,000-note workspace.
 */

/** Updates at least this large are stored as Blobs. */
export const BLOB_MIN_BYTES = 256 * 1024;

export function toStoredValue(update: Uint8Array): Uint8Array | Blob {
  if (update.byteLength < BLOB_MIN_BYTES || typeof Blob === "undefined") return update;
  return new Blob([update as Uint8Array<ArrayBuffer>]);
}

/** The updates of stored values, in order, whichever form each was stored in. */
export async function readStoredUpdates(values: readonly unknown[]): Promise<Uint8Array[]> {
  // Blobs are read all at once; the browser reads their files in parallel.
  return Promise.all(values.map(readStoredUpdate));
}

// Values are told apart by their tag, not instanceof: a structured clone may come from another realm.
const tag = (value: unknown) => Object.prototype.toString.call(value);

/** True for a value stored in y-indexeddb's own byte form. */
export function isStoredBytes(value: unknown): value is Uint8Array {
  return tag(value) === "[object Uint8Array]";
}

function isStoredBlob(value: unknown): value is Blob {
  return tag(value) === "[object Blob]" || tag(value) === "[object File]";
}

async function readStoredUpdate(value: unknown): Promise<Uint8Array> {
  if (isStoredBytes(value)) return value;
  if (tag(value) === "[object ArrayBuffer]") return new Uint8Array(value as ArrayBuffer);
  if (isStoredBlob(value)) return new Uint8Array(await value.arrayBuffer());
  throw new TypeError("enregistrement de document illisible");
}

/** Size in bytes of a stored value, for deciding when to merge records. */
export function storedSize(value: unknown): number {
  if (isStoredBytes(value)) return value.byteLength;
  if (tag(value) === "[object ArrayBuffer]") return (value as ArrayBuffer).byteLength;
  if (isStoredBlob(value)) return value.size;
  return 0;
}
