import { grown } from "./typedColumns";

// Unsigned integers in as few bytes as they need, seven bits a byte, low bits first, the top bit of each byte
// but the last set: the word index's postings and each note's terms are mostly small numbers.

/** Bytes of `value`'s varint. */
export function varintSize(value: number): number {
  let size = 1;
  while (value >= 0x80) {
    value >>>= 7;
    size++;
  }
  return size;
}

/** Writes `value` at `at`; answers where the next byte goes. */
export function writeVarint(bytes: Uint8Array, at: number, value: number): number {
  while (value >= 0x80) {
    bytes[at++] = (value & 0x7f) | 0x80;
    value >>>= 7;
  }
  bytes[at++] = value;
  return at;
}

/** Varints appended to a buffer that grows as needed, taken out as bytes of their own. */
export class VarintWriter {
  private bytes = new Uint8Array(256);
  private size = 0;

  push(value: number): void {
    if (this.size + 5 > this.bytes.length) this.bytes = grown(this.bytes);
    this.size = writeVarint(this.bytes, this.size, value);
  }

  /** The varints pushed since the last `take`, in bytes sized exactly; the writer starts again empty. */
  take(): Uint8Array {
    const out = this.bytes.slice(0, this.size);
    this.size = 0;
    return out;
  }
}

/** Reads varints one after the other from `bytes`, from `at`. */
export class VarintReader {
  bytes: Uint8Array = new Uint8Array(0);
  at = 0;

  start(bytes: Uint8Array, at = 0): this {
    this.bytes = bytes;
    this.at = at;
    return this;
  }

  next(): number {
    const { bytes } = this;
    let byte = bytes[this.at++];
    let value = byte & 0x7f;
    for (let shift = 7; byte >= 0x80; shift += 7) value |= ((byte = bytes[this.at++]) & 0x7f) << shift;
    return value >>> 0;
  }
}
