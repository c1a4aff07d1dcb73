import { afterAll, beforeAll } from "vitest";

type Movable = { transfer?: (this: ArrayBuffer, byteLength: number) => ArrayBuffer };

/**
 * For the suite calling it, `ArrayBuffer.prototype.transfer` as engines that have it behave (Node's test runner
 * has none): the bytes move to a new buffer and the old one is left detached, empty, so that code still reading
 * a column it outgrew reads nothing and is caught.
 */
export function withMovedBuffers(): void {
  const prototype = ArrayBuffer.prototype as Movable;
  const own = Object.getOwnPropertyDescriptor(prototype, "transfer");
  beforeAll(() => {
    prototype.transfer = function (byteLength) {
      const moved = new ArrayBuffer(byteLength);
      new Uint8Array(moved).set(new Uint8Array(this, 0, Math.min(byteLength, this.byteLength)));
      structuredClone(this, { transfer: [this] });
      return moved;
    };
  });
  afterAll(() => {
    if (own) Object.defineProperty(prototype, "transfer", own);
    else delete prototype.transfer;
  });
}
