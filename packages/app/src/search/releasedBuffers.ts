// Large buffers a worker is done with, given back at once. Left to the collector, those a first build drops
// together (the words handed over by helpers, the columns outgrown) wait for a full collection, which a worker
// at rest never makes.

/** A buffer whose bytes the engine may move (`ArrayBuffer.prototype.transfer`, missing in some engines). */
export type Movable = ArrayBuffer & { transfer?: (byteLength: number) => ArrayBuffer };

/**
 * Frees `buffer`'s bytes where the engine can move them (`ArrayBuffer.prototype.transfer` to an empty buffer,
 * which leaves this one detached); elsewhere it stays for the collector. Nothing may read it afterwards.
 */
export function releaseBuffer(buffer: ArrayBufferLike): void {
  const movable = buffer as Movable;
  if (typeof movable.transfer === "function" && buffer.byteLength > 0) movable.transfer(0);
}
