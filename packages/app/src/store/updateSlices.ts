import * as decoding from "lib0/decoding";
import * as encoding from "lib0/encoding";

/**
 * Cuts one document update (Yjs's first update format, the one the workspace stores) into smaller updates
 * that, applied in the order given, leave the document exactly as the whole update would. Each piece holds
 * at most a bounded number of items and bytes, so applying one is a short task.
 *
 * The pieces are made from the update's own bytes: a client's items are encoded one after the other, each
 * complete in itself, so a run of them is copied as it stands behind a header naming its client and first
 * clock. Runs are taken in causal order — an item comes after the items it was inserted beside and inside —
 * so that no piece leaves items waiting for a later one. A deletion travels with the items it deletes;
 * deletions of items the update does not hold come last.
 *
 * Work is done in steps (see `sliceUpdate`): reading through a large update is itself cut, so that the
 * page gets its turn between steps.
 */

export interface SliceBound {
  /** Items and deletion ranges in one piece (a single item larger than the byte bound is a piece alone). */
  items: number;
  /** Item bytes in one piece. */
  bytes: number;
}

/** One piece: an update of its own, and what it holds (items and deletion ranges). */
export interface UpdatePiece {
  update: Uint8Array;
  items: number;
}

export const defaultSliceBound: SliceBound = { items: 1000, bytes: 512 * 1024 };

/** How far one reading step goes through the update before handing over. */
const scanStepBytes = 4 * 1024 * 1024;
const scanStepItems = 20000;

interface ClientRun {
  client: number;
  /** Clock and byte position of the next item not yet taken. */
  clock: number;
  pos: number;
  end: number;
  left: number;
  /** The next item, read ahead while its dependencies are looked at. */
  peeked: Peeked | null;
  /** Where the current piece's run of this client began. */
  runClock: number;
  runPos: number;
  runCount: number;
  /** Deletion ranges (clock, length pairs, ascending) not yet handed out; `dsAt` is the next one. */
  ds: number[];
  dsAt: number;
}

interface Peeked {
  length: number;
  end: number;
  /** Client ids and clocks of the items this one is placed against (its neighbours, its parent). */
  deps: number[];
}

const BIT6 = 32;
const BIT7 = 64;
const BIT8 = 128;
const BITS5 = 31;

class Malformed extends Error {}

/**
 * The UTF-16 length of UTF-8 bytes, without decoding them: one unit per character, two for one beyond the
 * basic plane (a four-byte sequence). Exact for valid UTF-8; the document refuses any other when applied.
 */
export function utf16Length(bytes: Uint8Array, from: number, to: number): number {
  let units = 0;
  for (let i = from; i < to; i++) {
    const b = bytes[i];
    if ((b & 0xc0) !== 0x80) units++;
    if (b >= 0xf0) units++;
  }
  return units;
}

function skipVarBytes(d: decoding.Decoder): void {
  const len = decoding.readVarUint(d);
  d.pos += len;
}

/** Reads past one item's content; answers its length in clock units (`withLength` false: 0 for strings). */
function readContent(d: decoding.Decoder, ref: number, withLength: boolean): number {
  switch (ref) {
    case 1: // deleted
      return decoding.readVarUint(d);
    case 2: {
      // JSON values, one string each
      const n = decoding.readVarUint(d);
      for (let i = 0; i < n; i++) skipVarBytes(d);
      return n;
    }
    case 3: // binary
    case 5: // embed
      skipVarBytes(d);
      return 1;
    case 4: {
      // string: its length counts UTF-16 code units, as the document does
      const len = decoding.readVarUint(d);
      const from = d.pos;
      d.pos += len;
      return withLength ? utf16Length(d.arr, from, Math.min(d.pos, d.arr.length)) : 0;
    }
    case 6: // format: key and value
      skipVarBytes(d);
      skipVarBytes(d);
      return 1;
    case 7: {
      // type: element and hook types carry a name
      const typeRef = decoding.readVarUint(d);
      if (typeRef === 3 || typeRef === 5) skipVarBytes(d);
      return 1;
    }
    case 8: {
      const n = decoding.readVarUint(d);
      for (let i = 0; i < n; i++) decoding.readAny(d);
      return n;
    }
    case 9: // sub-document: guid and options
      skipVarBytes(d);
      decoding.readAny(d);
      return 1;
    default:
      throw new Malformed(`contenu inconnu ${ref}`);
  }
}

/** Reads one item (or gap) at the decoder's position; `deps` gets its dependencies when given. */
function readStruct(d: decoding.Decoder, deps: number[] | null, withLength: boolean): number {
  const info = decoding.readUint8(d);
  const ref = info & BITS5;
  if (ref === 0 || ref === 10) return decoding.readVarUint(d); // garbage-collected run, or skipped range
  if (info & BIT8) {
    const client = decoding.readVarUint(d);
    const clock = decoding.readVarUint(d);
    deps?.push(client, clock);
  }
  if (info & BIT7) {
    const client = decoding.readVarUint(d);
    const clock = decoding.readVarUint(d);
    deps?.push(client, clock);
  }
  if ((info & (BIT7 | BIT8)) === 0) {
    if (decoding.readVarUint(d) === 1) skipVarBytes(d); // a top-level type's name
    else {
      const client = decoding.readVarUint(d);
      const clock = decoding.readVarUint(d);
      deps?.push(client, clock);
    }
    if (info & BIT6) skipVarBytes(d); // the map key
  }
  return readContent(d, ref, withLength);
}

function checkInside(d: decoding.Decoder): void {
  if (d.pos > d.arr.length) throw new Malformed("mise à jour tronquée");
}

/**
 * The pieces of `update`, in the order to apply them, each within `bound`. The generator yields null after
 * a step that only read (the caller may hand over to the page there) and a piece once one is ready; the
 * work between two yields is bounded. Throws on an update it cannot read; the caller then applies the
 * update whole, letting the document decide.
 */
export function* sliceUpdate(update: Uint8Array, bound: SliceBound = defaultSliceBound): Generator<UpdatePiece | null> {
  const d = decoding.createDecoder(update);
  const runs: ClientRun[] = [];
  const indexOf = new Map<number, number>();
  const blocks = decoding.readVarUint(d);
  let stepItems = 0;
  let stepStart = d.pos;
  for (let b = 0; b < blocks; b++) {
    const count = decoding.readVarUint(d);
    const client = decoding.readVarUint(d);
    const clock = decoding.readVarUint(d);
    // The document keeps one block per client; a second one would not read the same once cut.
    if (indexOf.has(client)) throw new Malformed("client en double");
    const pos = d.pos;
    for (let i = 0; i < count; i++) {
      readStruct(d, null, false);
      if (++stepItems >= scanStepItems || d.pos - stepStart >= scanStepBytes) {
        checkInside(d);
        yield null;
        stepItems = 0;
        stepStart = d.pos;
      }
    }
    checkInside(d);
    indexOf.set(client, runs.length);
    runs.push({
      client, clock, pos, end: d.pos, left: count, peeked: null,
      runClock: clock, runPos: pos, runCount: 0, ds: [], dsAt: 0,
    });
  }
  // Deletions: those of items this update holds go with them, the others (items stored before) at the end.
  const outside: number[][] = [];
  const outsideOf = new Map<number, number[]>();
  const dsClients = decoding.readVarUint(d);
  for (let c = 0; c < dsClients; c++) {
    const client = decoding.readVarUint(d);
    const n = decoding.readVarUint(d);
    const ranges: number[] = [];
    for (let i = 0; i < n; i++) ranges.push(decoding.readVarUint(d), decoding.readVarUint(d));
    checkInside(d);
    const at = indexOf.get(client);
    const sorted = sortRanges(ranges);
    if (at === undefined) {
      addOutside(outside, outsideOf, client, sorted);
      continue;
    }
    const run = runs[at];
    run.ds = run.ds.concat(sorted);
    // Ranges below the update's first clock of that client delete items stored before it.
    const before: number[] = [];
    while (run.dsAt < run.ds.length && run.ds[run.dsAt] < run.clock) {
      const [from, len] = [run.ds[run.dsAt], run.ds[run.dsAt + 1]];
      const cut = Math.min(from + len, run.clock);
      before.push(from, cut - from);
      if (from + len > cut) {
        run.ds[run.dsAt] = cut;
        run.ds[run.dsAt + 1] = from + len - cut;
        break;
      }
      run.dsAt += 2;
    }
    if (before.length > 0) addOutside(outside, outsideOf, client, before);
  }
  if (d.pos !== update.length) throw new Malformed("octets en trop");

  yield* takeInOrder(update, runs, indexOf, bound);

  // What is left of each client's deletions lies past its items: also outside this update.
  for (const run of runs) if (run.dsAt < run.ds.length) addOutside(outside, outsideOf, run.client, run.ds.slice(run.dsAt));
  yield* outsidePieces(outside, bound);
}

function sortRanges(flat: number[]): number[] {
  const pairs: [number, number][] = [];
  for (let i = 0; i < flat.length; i += 2) if (flat[i + 1] > 0) pairs.push([flat[i], flat[i + 1]]);
  pairs.sort((a, b) => a[0] - b[0]);
  return pairs.flat();
}

function addOutside(outside: number[][], of: Map<number, number[]>, client: number, ranges: number[]): void {
  let list = of.get(client);
  if (!list) {
    list = [client];
    of.set(client, list);
    outside.push(list);
  }
  list.push(...ranges);
}

/** Takes every client's items in causal order, cutting a piece whenever the bound is reached. */
function* takeInOrder(update: Uint8Array, runs: ClientRun[], indexOf: Map<number, number>, bound: SliceBound): Generator<UpdatePiece> {
  const d = decoding.createDecoder(update);
  const stack: number[] = [];
  const onStack = new Uint8Array(runs.length);
  const pieceRuns = new Set<ClientRun>();
  const pieceDs = new Map<ClientRun, number[]>();
  let items = 0;
  let bytes = 0;
  let next = 0;

  const peek = (run: ClientRun): Peeked => {
    if (run.peeked) return run.peeked;
    d.pos = run.pos;
    const deps: number[] = [];
    const length = readStruct(d, deps, true);
    if (d.pos > run.end) throw new Malformed("élément tronqué");
    return (run.peeked = { length, end: d.pos, deps });
  };
  /** The run that must go further before this item can be placed, or -1. */
  const blocker = (item: Peeked): number => {
    for (let i = 0; i < item.deps.length; i += 2) {
      const at = indexOf.get(item.deps[i]);
      if (at === undefined) continue;
      const run = runs[at];
      if (item.deps[i + 1] >= run.clock && run.left > 0) return at;
    }
    return -1;
  };
  const take = (run: ClientRun, item: Peeked) => {
    if (run.runCount === 0) {
      run.runClock = run.clock;
      run.runPos = run.pos;
    }
    run.runCount++;
    bytes += item.end - run.pos;
    items++;
    run.pos = item.end;
    run.clock += item.length;
    run.left--;
    run.peeked = null;
    pieceRuns.add(run);
    items += pullDeletions(run, pieceDs);
  };
  const cut = (): UpdatePiece => {
    const piece = { update: encodePiece(update, [...pieceRuns], pieceDs), items };
    for (const run of pieceRuns) run.runCount = 0;
    pieceRuns.clear();
    pieceDs.clear();
    items = 0;
    bytes = 0;
    return piece;
  };

  for (;;) {
    if (stack.length === 0) {
      while (next < runs.length && runs[next].left === 0) next++;
      if (next === runs.length) break;
      stack.push(next);
      onStack[next] = 1;
    }
    const at = stack[stack.length - 1];
    const run = runs[at];
    if (run.left === 0) {
      stack.pop();
      onStack[at] = 0;
      continue;
    }
    const item = peek(run);
    const first = blocker(item);
    // Each run on the stack waits for the one above it. A dependency on a run that waits already is a
    // cycle, which valid updates never hold: it is not waited for.
    if (first >= 0 && !onStack[first]) {
      stack.push(first);
      onStack[first] = 1;
      continue;
    }
    const cost = 1 + deletionsCovered(run, run.clock + item.length);
    if (items > 0 && (items + cost > bound.items || bytes + (item.end - run.pos) > bound.bytes)) yield cut();
    take(run, item);
    // Taken for the run below it on the stack: that one looks again whether it can go on.
    if (stack.length > 1) {
      stack.pop();
      onStack[at] = 0;
    }
  }
  if (pieceRuns.size > 0 || pieceDs.size > 0) yield cut();
}

/** How many of the client's deletion ranges not handed out yet begin below `upTo`. */
function deletionsCovered(run: ClientRun, upTo: number): number {
  let n = 0;
  for (let i = run.dsAt; i < run.ds.length && run.ds[i] < upTo; i += 2) n++;
  return n;
}

/** Moves the client's deletion ranges that its items taken so far cover into the piece; answers how many. */
function pullDeletions(run: ClientRun, pieceDs: Map<ClientRun, number[]>): number {
  let pulled = 0;
  while (run.dsAt < run.ds.length && run.ds[run.dsAt] < run.clock) {
    const from = run.ds[run.dsAt];
    const len = run.ds[run.dsAt + 1];
    const upTo = Math.min(from + len, run.clock);
    let list = pieceDs.get(run);
    if (!list) pieceDs.set(run, (list = []));
    list.push(from, upTo - from);
    pulled++;
    if (from + len > upTo) {
      run.ds[run.dsAt] = upTo;
      run.ds[run.dsAt + 1] = from + len - upTo;
      break;
    }
    run.dsAt += 2;
  }
  return pulled;
}

function encodePiece(update: Uint8Array, runs: ClientRun[], ds: Map<ClientRun, number[]>): Uint8Array {
  const e = encoding.createEncoder();
  const taken = runs.filter((run) => run.runCount > 0);
  encoding.writeVarUint(e, taken.length);
  for (const run of taken) {
    encoding.writeVarUint(e, run.runCount);
    encoding.writeVarUint(e, run.client);
    encoding.writeVarUint(e, run.runClock);
    encoding.writeUint8Array(e, update.subarray(run.runPos, run.pos));
  }
  writeDeletions(e, [...ds].map(([run, ranges]) => [run.client, ...ranges]));
  return encoding.toUint8Array(e);
}

/** Writes deletion lists, each [client, clock, length, clock, length, …]. */
function writeDeletions(e: encoding.Encoder, lists: number[][]): void {
  encoding.writeVarUint(e, lists.length);
  for (const list of lists) {
    encoding.writeVarUint(e, list[0]);
    encoding.writeVarUint(e, (list.length - 1) / 2);
    for (let i = 1; i < list.length; i++) encoding.writeVarUint(e, list[i]);
  }
}

/** Deletions of items the update does not hold, in pieces of at most `bound.items` ranges. */
function* outsidePieces(outside: number[][], bound: SliceBound): Generator<UpdatePiece> {
  let piece: number[][] = [];
  let count = 0;
  const flush = (): UpdatePiece => {
    const e = encoding.createEncoder();
    encoding.writeVarUint(e, 0);
    writeDeletions(e, piece);
    const done = { update: encoding.toUint8Array(e), items: count };
    piece = [];
    count = 0;
    return done;
  };
  for (const list of outside) {
    for (let i = 1; i < list.length; i += 2) {
      if (count >= bound.items) yield flush();
      const last = piece[piece.length - 1];
      if (last && last[0] === list[0]) last.push(list[i], list[i + 1]);
      else piece.push([list[0], list[i], list[i + 1]]);
      count++;
    }
  }
  if (count > 0) yield flush();
}
