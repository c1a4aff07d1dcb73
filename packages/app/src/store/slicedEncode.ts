import * as Y from "yjs";
import * as encoding from "lib0/encoding";
import { handOver } from "./slicedApply";
import { BLOB_MIN_BYTES } from "./storedUpdates";

/**
 * The whole document encoded as one update, a bounded number of items at a time with the page's turn
 * between them: encoding a large workspace in one go (to merge its stored records) held the page for
 * most of a second at 4,000 notes. The update is the one Yjs would encode at the start, possibly with
 * some later changes in it too; changes made meanwhile reach the document's "update" listeners as ever,
 * and are stored beside it. Its parts are handed back unjoined: a stored Blob is made of them directly.
 */

export interface SlicedEncodeOptions {
  /** Items encoded between two turns of the page, at most. */
  items?: number;
  /** Bytes encoded between two turns of the page, about (a long text's item is one item). */
  bytes?: number;
  pause?: () => Promise<void>;
}

export const encodeStepItems = 1000;
export const encodeStepBytes = 512 * 1024;

interface Block {
  client: number;
  count: number;
  chunks: Uint8Array[];
}

/** Deleted ranges seen, per client, as flat [clock, length, …] lists. */
class Deletions {
  readonly byClient = new Map<number, number[]>();
  add(client: number, clock: number, len: number): void {
    if (len <= 0) return;
    let list = this.byClient.get(client);
    if (!list) this.byClient.set(client, (list = []));
    list.push(clock, len);
  }
  /** Yjs's deletion set in its first format, each client's ranges sorted and merged. */
  encode(): Uint8Array {
    const e = encoding.createEncoder();
    encoding.writeVarUint(e, this.byClient.size);
    for (const [client, flat] of this.byClient) {
      const pairs: [number, number][] = [];
      for (let i = 0; i < flat.length; i += 2) pairs.push([flat[i], flat[i + 1]]);
      pairs.sort((a, b) => a[0] - b[0]);
      const merged: [number, number][] = [];
      for (const [clock, len] of pairs) {
        const last = merged[merged.length - 1];
        if (last && clock <= last[0] + last[1]) last[1] = Math.max(last[1], clock + len - last[0]);
        else merged.push([clock, len]);
      }
      encoding.writeVarUint(e, client);
      encoding.writeVarUint(e, merged.length);
      for (const [clock, len] of merged) {
        encoding.writeVarUint(e, clock);
        encoding.writeVarUint(e, len);
      }
    }
    return encoding.toUint8Array(e);
  }
}

function hasPending(doc: Y.Doc): boolean {
  return doc.store.pendingStructs !== null || doc.store.pendingDs !== null;
}

/** The document's state as the parts of one update (see above), in Yjs's first update format. */
export async function encodeStateInParts(doc: Y.Doc, options: SlicedEncodeOptions = {}): Promise<Uint8Array[]> {
  // Items still waiting for others are merged in by Yjs's own encoder only.
  if (hasPending(doc)) return [Y.encodeStateAsUpdate(doc)];
  const step = options.items ?? encodeStepItems;
  const stepBytes = options.bytes ?? encodeStepBytes;
  const pause = options.pause ?? handOver;
  const ends = new Map<number, number>();
  doc.store.clients.forEach((structs, client) => {
    const last = structs[structs.length - 1];
    ends.set(client, last.id.clock + last.length);
  });
  const deletions = new Deletions();
  // Deletions made while encoding, of items already encoded as they were.
  const onTransaction = (tr: Y.Transaction) =>
    tr.deleteSet.clients.forEach((items, client) => items.forEach((item) => deletions.add(client, item.clock, item.len)));
  doc.on("afterTransaction", onTransaction);
  const blocks: Block[] = [];
  try {
    let sincePause = 0;
    let bytesSincePause = 0;
    for (const [client, end] of ends) {
      const block: Block = { client, count: 0, chunks: [] };
      blocks.push(block);
      let clock = 0;
      while (clock < end) {
        // Looked up afresh each time: items may have been split or merged during the pause.
        const structs = doc.store.clients.get(client)!;
        let i = Y.findIndexSS(structs, clock);
        let offset = clock - structs[i].id.clock;
        const encoder = new Y.UpdateEncoderV1();
        let n = 0;
        while (i < structs.length && clock < end && n < step - sincePause && encoding.length(encoder.restEncoder) < stepBytes - bytesSincePause) {
          const struct = structs[i];
          struct.write(encoder, offset);
          if (struct.deleted) deletions.add(client, struct.id.clock + offset, struct.length - offset);
          clock = struct.id.clock + struct.length;
          offset = 0;
          i++;
          n++;
        }
        const chunk = encoder.toUint8Array();
        block.count += n;
        block.chunks.push(chunk);
        sincePause += n;
        bytesSincePause += chunk.byteLength;
        if (sincePause >= step || bytesSincePause >= stepBytes) {
          sincePause = 0;
          bytesSincePause = 0;
          await pause();
        }
      }
    }
  } finally {
    doc.off("afterTransaction", onTransaction);
  }
  if (hasPending(doc)) return [Y.encodeStateAsUpdate(doc)];
  const head = encoding.createEncoder();
  encoding.writeVarUint(head, blocks.length);
  const parts: Uint8Array[] = [encoding.toUint8Array(head)];
  for (const block of blocks) {
    const e = encoding.createEncoder();
    encoding.writeVarUint(e, block.count);
    encoding.writeVarUint(e, block.client);
    encoding.writeVarUint(e, 0);
    parts.push(encoding.toUint8Array(e), ...block.chunks);
  }
  parts.push(deletions.encode());
  return parts;
}

/** The parts of one update as a stored value: a Blob when large (see storedUpdates.ts), else its bytes. */
export function storedValueOfParts(parts: readonly Uint8Array[]): Uint8Array | Blob {
  const size = parts.reduce((sum, part) => sum + part.byteLength, 0);
  if (size >= BLOB_MIN_BYTES && typeof Blob !== "undefined") return new Blob(parts as Uint8Array<ArrayBuffer>[]);
  return joinParts(parts, size);
}

export function joinParts(parts: readonly Uint8Array[], size = parts.reduce((sum, part) => sum + part.byteLength, 0)): Uint8Array {
  const out = new Uint8Array(size);
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.byteLength;
  }
  return out;
}
