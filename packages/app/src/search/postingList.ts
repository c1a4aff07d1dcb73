import { partitionPoint } from "../util/partitionPoint";
import { columns, grown, resized, settled } from "./typedColumns";
import { VarintReader, varintSize, writeVarint } from "./varint";

// Every posting list of the word index (one per term and field: ascending short ids, each with how often the
// term occurs in that document) as runs of bytes in one buffer. A workspace's index holds millions of postings
// in a hundred thousand lists, most of them short: as a typed array and an object per list they cost 36 MB
// at 4,000 notes, eight bytes a posting plus each list's room to grow and its objects, where this costs under
// two bytes a posting and twenty a list.
//
// A posting is one varint of its id's distance from the previous one (the first's from -1) shifted left once,
// the low bit set when a varint of its count (two or more) follows; a count of one, four postings in five,
// takes no byte. Removing a posting merges its distance into the next one's, which never takes more bytes
// than the two did: a list is rewritten in place.

const NONE = -1;
/** The room a new list gets: one posting of a small id and count. */
const firstRoom = 4;
/**
 * A long list keeps where each of its postings at a multiple of this many starts, so that a removal reads from
 * the nearest one rather than from the list's start: a list of a common word holds nearly every note.
 */
const skipStride = 64;

export class PostingLists {
  /** The lists' runs, and between them runs of lists since moved or dropped (`garbage` bytes of them). */
  private bytes: Uint8Array;
  private used = 0;
  private garbage = 0;
  /** The bytes the lists' postings take, all lists together, and those pushed since the lists last settled. */
  private held = 0;
  private pushed = 0;
  // By list number: where its run starts, the bytes it has room for, those it uses, its postings, its last id.
  private at: Int32Array;
  private room: Int32Array;
  private size: Int32Array;
  private count: Int32Array;
  private lastDoc: Int32Array;
  private lists = 0;
  private free = NONE;
  /**
   * By list, for lists of over `skipStride` postings: where its every `skipStride`-th posting starts (counted from
   * the list's start, which moves) and the id before it, pair after pair.
   */
  private readonly skips = new Map<number, number[]>();
  /** The reader's place, for `next`: one list is read at a time. */
  private readonly reader = new VarintReader();
  private readEnd = 0;
  /** The posting `next` read last. */
  doc = 0;
  termFrequency = 0;

  /** `capacity`: the lists it has room for before its columns grow (they double each time). */
  constructor(capacity = 1024) {
    capacity = Math.max(1, capacity);
    this.bytes = new Uint8Array(capacity * 8);
    [this.at, this.room, this.size, this.count, this.lastDoc] = columns(5, capacity);
  }

  /** A new empty list's number (a dropped list's number is given again). */
  create(): number {
    // Before the number is taken: making room may compact the lists, and a list must be whole to be moved.
    const at = this.allocate(firstRoom);
    let list = this.free;
    if (list !== NONE) {
      this.free = this.at[list];
    } else {
      list = this.lists++;
      if (list === this.at.length) [this.at, this.room, this.size, this.count, this.lastDoc] = [this.at, this.room, this.size, this.count, this.lastDoc].map(grown);
    }
    this.at[list] = at;
    this.room[list] = firstRoom;
    this.size[list] = 0;
    this.count[list] = 0;
    this.lastDoc[list] = NONE;
    return list;
  }

  /** Gives the list's bytes and number back. */
  drop(list: number): void {
    this.skips.delete(list);
    this.held -= this.size[list];
    this.garbage += this.room[list];
    this.at[list] = this.free;
    this.free = list;
  }

  /** How many postings the list holds. */
  length(list: number): number {
    return this.count[list];
  }

  /** Appends a posting, whose id must come after every id already in the list. */
  push(list: number, doc: number, termFrequency: number): void {
    const head = ((doc - this.lastDoc[list]) << 1) | (termFrequency === 1 ? 0 : 1);
    const needed = varintSize(head) + (termFrequency === 1 ? 0 : varintSize(termFrequency));
    if (this.size[list] + needed > this.room[list]) this.move(list, Math.max(2 * this.room[list], this.size[list] + needed));
    if (this.count[list] > 0 && this.count[list] % skipStride === 0) this.addSkip(list, this.size[list], this.lastDoc[list]);
    let at = writeVarint(this.bytes, this.at[list] + this.size[list], head);
    if (termFrequency !== 1) at = writeVarint(this.bytes, at, termFrequency);
    this.held += at - this.at[list] - this.size[list];
    this.pushed += at - this.at[list] - this.size[list];
    this.size[list] = at - this.at[list];
    this.count[list]++;
    this.lastDoc[list] = doc;
  }

  /**
   * Starts reading the list: each `next()` then puts its following posting in `doc` and `termFrequency`, and
   * answers false past the last one. Nothing may change the lists meanwhile.
   */
  read(list: number): void {
    this.reader.start(this.bytes, this.at[list]);
    this.readEnd = this.at[list] + this.size[list];
    this.doc = NONE;
  }

  next(): boolean {
    const { reader } = this;
    if (reader.at >= this.readEnd) return false;
    const head = reader.next();
    this.doc += head >>> 1;
    this.termFrequency = head & 1 ? reader.next() : 1;
    return true;
  }

  /** Takes the posting of `doc` out of the list, if it is there; answers how many postings are left. */
  remove(list: number, doc: number): number {
    this.read(list);
    const { reader } = this;
    const skips = this.skips.get(list);
    const skip = skips ? partitionPoint(skips.length >> 1, (k) => skips[2 * k + 1] < doc) - 1 : NONE;
    if (skip >= 0) {
      reader.at += skips![2 * skip];
      this.doc = skips![2 * skip + 1];
    }
    let start = reader.at;
    let previous = this.doc;
    while (this.next() && this.doc < doc) {
      previous = this.doc;
      start = reader.at;
    }
    if (this.doc !== doc) return this.count[list];
    this.count[list]--;
    const removedAt = start - this.at[list];
    const nextAt = reader.at - this.at[list];
    if (!this.next()) {
      this.held -= this.size[list] - removedAt;
      this.size[list] = removedAt;
      this.lastDoc[list] = previous;
      while (skips && skips.length > 0 && skips[skips.length - 2] >= removedAt) skips.length -= 2;
      return this.count[list];
    }
    // The following posting now starts where the removed one did, its distance the sum of both.
    const head = ((this.doc - previous) << 1) | (this.termFrequency === 1 ? 0 : 1);
    let at = writeVarint(this.bytes, start, head);
    if (this.termFrequency !== 1) at = writeVarint(this.bytes, at, this.termFrequency);
    this.bytes.copyWithin(at, reader.at, this.readEnd);
    const shrink = reader.at - at;
    this.size[list] -= shrink;
    this.held -= shrink;
    if (skips) shiftSkips(skips, removedAt, nextAt, previous, shrink);
    return this.count[list];
  }

  private addSkip(list: number, offset: number, previous: number): void {
    let skips = this.skips.get(list);
    if (!skips) this.skips.set(list, (skips = []));
    skips.push(offset, previous);
  }

  /** Gives the list a run of `room` bytes elsewhere, holding what it holds. */
  private move(list: number, room: number): void {
    const to = this.allocate(room);
    const from = this.at[list];
    this.bytes.copyWithin(to, from, from + this.size[list]);
    this.garbage += this.room[list];
    this.at[list] = to;
    this.room[list] = room;
  }

  /** A run of `length` bytes past every list's. */
  private allocate(length: number): number {
    if (this.used + length > this.bytes.length) {
      if (4 * this.garbage >= this.bytes.length) this.compact();
      if (this.used + length > this.bytes.length) {
        this.bytes = resized(this.bytes, Math.max(this.used + length, this.bytes.length + (this.bytes.length >> 1)));
      }
    }
    const at = this.used;
    this.used += length;
    return at;
  }

  /**
   * Gives back the room the lists keep to grow, once it is over a quarter of the buffer and the lists have taken
   * in half as many bytes as they held since the last time: after a first build, lists that doubled their room
   * as they grew keep about as much room again as their postings take. Not after each edit: a list without room
   * moves at its next posting, and an edit's words touch hundreds of lists.
   */
  settle(): void {
    [this.at, this.room, this.size, this.count, this.lastDoc] = settled([this.at, this.room, this.size, this.count, this.lastDoc], this.lists);
    if (2 * this.pushed < this.held || 4 * (this.bytes.length - this.held) <= this.bytes.length) return;
    this.pushed = 0;
    this.compact(true);
    this.bytes = resized(this.bytes, Math.max(1, this.used));
  }

  /** Moves every list's run down over the runs no list uses any more (and, `tight`, their room), keeping their order. */
  private compact(tight = false): void {
    const live: number[] = [];
    const dropped = new Uint8Array(this.lists);
    for (let list = this.free; list !== NONE; list = this.at[list]) dropped[list] = 1;
    for (let list = 0; list < this.lists; list++) if (!dropped[list]) live.push(list);
    const order = Int32Array.from(live).sort((a, b) => this.at[a] - this.at[b]);
    let to = 0;
    for (const list of order) {
      const from = this.at[list];
      this.bytes.copyWithin(to, from, from + this.size[list]);
      this.at[list] = to;
      if (tight) this.room[list] = this.size[list];
      to += this.room[list];
    }
    this.used = to;
    this.garbage = 0;
  }
}

/**
 * A list's skips after the posting at `removedAt` went and the one after it (at `nextAt`) moved into its place,
 * the bytes past it `shrink` earlier: a skip to that posting now finds it there, after `previous`.
 */
function shiftSkips(skips: number[], removedAt: number, nextAt: number, previous: number, shrink: number): void {
  for (let k = 0; k < skips.length; k += 2) {
    if (skips[k] === nextAt) {
      skips[k] = removedAt;
      skips[k + 1] = previous;
    } else if (skips[k] > nextAt) {
      skips[k] -= shrink;
    }
  }
}
