/**
 * JSON text built a slice at a time. `JSON.stringify` of a 50 MB note or of a batch of 100,000 files holds
 * the page's main thread for a second or more on a busy machine, and the window with it; here the text
 * comes out in parts of about `slice` units, with a pause for other work between them. Joined, the parts
 * are `JSON.stringify`'s text for the values calls carry (plain data and objects with `toJSON`).
 */

export type Pause = () => Promise<void>;

const nextTask: Pause = () => new Promise((resolve) => setTimeout(resolve, 0));

/** About what `value`'s JSON text costs, counted only up to just past `limit`. */
function roughUnits(value: unknown, limit: number): number {
  if (typeof value === "string") return value.length + 2;
  if (value === null || typeof value !== "object") return 8;
  if (typeof (value as { toJSON?: unknown }).toJSON === "function") return 32;
  let total = 2;
  const items = Array.isArray(value) ? value : Object.entries(value).flat();
  for (const item of items) {
    total += roughUnits(item, limit - total) + 1;
    if (total > limit) break;
  }
  return total;
}

function splitsPair(text: string, at: number): boolean {
  const before = text.charCodeAt(at - 1);
  const after = text.charCodeAt(at);
  return before >= 0xd800 && before <= 0xdbff && after >= 0xdc00 && after <= 0xdfff;
}

/** The same string's JSON text in parts, never cutting a surrogate pair (each part is escaped on its own). */
function* stringParts(text: string, slice: number): Generator<string> {
  yield '"';
  for (let at = 0; at < text.length; ) {
    let end = Math.min(at + slice, text.length);
    if (splitsPair(text, end)) end += end - 1 > at ? -1 : 1;
    yield JSON.stringify(text.slice(at, end)).slice(1, -1);
    at = end;
  }
  yield '"';
}

class SlicedWriter {
  #sincePause = 0;

  constructor(
    private readonly slice: number,
    private readonly pause: Pause,
  ) {}

  // Pauses before the part that would take this stretch of work past one slice.
  async *#emit(text: string): AsyncGenerator<string> {
    if (this.#sincePause > 0 && this.#sincePause + text.length > this.slice) {
      this.#sincePause = 0;
      await this.pause();
    }
    this.#sincePause += text.length;
    yield text;
  }

  async *write(input: unknown, key = ""): AsyncGenerator<string> {
    const value = input !== null && typeof (input as { toJSON?: unknown })?.toJSON === "function"
      ? (input as { toJSON(k: string): unknown }).toJSON(key)
      : input;
    if (typeof value !== "object" || value === null || roughUnits(value, this.slice) <= this.slice) {
      if (typeof value === "string" && value.length > this.slice) {
        for (const part of stringParts(value, this.slice)) yield* this.#emit(part);
        return;
      }
      yield* this.#emit(JSON.stringify(value) ?? "null");
      return;
    }
    if (Array.isArray(value)) yield* this.#array(value);
    else yield* this.#object(value as Record<string, unknown>);
  }

  // Small neighbouring items go through JSON.stringify together; a large one is written on its own.
  async *#array(items: unknown[]): AsyncGenerator<string> {
    yield* this.#emit("[");
    let group: unknown[] = [];
    let groupUnits = 0;
    let wrote = false;
    const flush = () => {
      const text = (wrote ? "," : "") + JSON.stringify(group).slice(1, -1);
      wrote = true;
      group = [];
      groupUnits = 0;
      return this.#emit(text);
    };
    for (let i = 0; i < items.length; i++) {
      const units = roughUnits(items[i], this.slice);
      if (units > this.slice) {
        if (group.length > 0) yield* flush();
        if (wrote) yield* this.#emit(",");
        yield* this.write(items[i], String(i));
        wrote = true;
        continue;
      }
      if (groupUnits + units > this.slice && group.length > 0) yield* flush();
      group.push(items[i]);
      groupUnits += units;
    }
    if (group.length > 0) yield* flush();
    yield* this.#emit("]");
  }

  async *#object(record: Record<string, unknown>): AsyncGenerator<string> {
    yield* this.#emit("{");
    let first = true;
    for (const [key, item] of Object.entries(record)) {
      if (item === undefined || typeof item === "function" || typeof item === "symbol") continue;
      yield* this.#emit(`${first ? "" : ","}${JSON.stringify(key)}:`);
      first = false;
      yield* this.write(item, key);
    }
    yield* this.#emit("}");
  }
}

/** Whether `value`'s JSON text is long enough to be built in slices. */
export function isLarge(value: unknown, slice = SLICE_UNITS): boolean {
  return roughUnits(value, slice) > slice;
}

/**
 * About 4 ms of JSON.stringify on a quiet machine, and of handing the text on: a slice twice this size held
 * the page 40–50 ms on a loaded one while a batch of 100,000 files was built, and every call waited behind it.
 */
export const SLICE_UNITS = 128 * 1024;

/**
 * `JSON.stringify(value)`'s text in parts of about `slice` units, each made only when it is asked for, with
 * `pause()` between slices: a caller that sends each part on as it comes never holds the whole text, and
 * the parts it sent are gone once sent.
 */
export function jsonParts(value: unknown, { slice = SLICE_UNITS, pause = nextTask } = {}): AsyncGenerator<string> {
  return new SlicedWriter(slice, pause).write(value);
}
