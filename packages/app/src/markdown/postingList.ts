import { partitionPoint } from "../util/partitionPoint";

/**
 * One term's documents in one field, ascending short ids (ids only grow), each with how often the term occurs
 * in it, packed in pairs in one typed array. A workspace's index holds millions of postings in a hundred
 * thousand lists, most of them short: two plain arrays per list cost several times the numbers they hold
 * (element size, the room arrays keep for growing, an object each), where this costs one small object and
 * four bytes a number.
 */
export class PostingList {
  /** doc, count, doc, count… for the first `length` pairs; the rest is room to grow. */
  data: Int32Array;
  length = 0;

  constructor(capacity = 1) {
    this.data = new Int32Array(2 * Math.max(1, capacity));
  }

  /** A list of `n` pairs read from `docs` and `counts` (the short ids shifted by `offset`). */
  static of(docs: ArrayLike<number>, counts: ArrayLike<number>, n: number, offset = 0): PostingList {
    const list = new PostingList(n);
    for (let i = 0; i < n; i++) {
      list.data[2 * i] = docs[i] + offset;
      list.data[2 * i + 1] = counts[i];
    }
    list.length = n;
    return list;
  }

  doc(i: number): number {
    return this.data[2 * i];
  }

  count(i: number): number {
    return this.data[2 * i + 1];
  }

  /** Appends a document, which must come after every document already in the list. */
  push(doc: number, count: number): void {
    if (2 * this.length === this.data.length) {
      const pairs = this.length + (this.length >> 1) + 1;
      const grown = new Int32Array(2 * pairs);
      grown.set(this.data);
      this.data = grown;
    }
    this.data[2 * this.length] = doc;
    this.data[2 * this.length + 1] = count;
    this.length++;
  }

  /** The position of `doc`, or -1. */
  indexOf(doc: number): number {
    const at = partitionPoint(this.length, (i) => this.data[2 * i] < doc);
    return at < this.length && this.data[2 * at] === doc ? at : -1;
  }

  removeAt(i: number): void {
    this.data.copyWithin(2 * i, 2 * i + 2, 2 * this.length);
    this.length--;
  }
}
