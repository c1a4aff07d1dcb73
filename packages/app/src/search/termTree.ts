// The search's term tree: the radix tree of MiniSearch's SearchableMap (same nodes, same edge labels, same order
// of each node's entries through every insertion and deletion), kept in typed arrays instead of a Map per node
// and a string per edge. A workspace's tree holds a hundred thousand terms; as Maps it cost about 590 bytes a
// term, most of the word index's heap, where this costs a few dozen. Queries walk it in SearchableMap's order:
// the order in which a document's scores are added up, which must not change for scores to stay bit for bit.
//
// A node is a list of entries in insertion order (a Map keeps its keys in that order). An entry is either an
// edge (a label and the child node it leads to) or the node's leaf (the value of the key ending there, the
// Map's "" key), which has its own place among the edges. Labels are runs of characters in one pool.

import { CharPool, columns, grown, settled } from "./typedColumns";

const NONE = -1;
/** `child` of a node's leaf holding value 0; a leaf's `child` is `LEAF - value` (values are never negative). */
const LEAF = -2;
const ROOT = 0;

export class TermTree {
  private readonly pool: CharPool;
  // Entries, by entry id: the next in their node's order, child node (or a leaf's value, see LEAF), label. A
  // node's entries are few, so an entry has no link back: taking one out walks its node's list.
  private next: Int32Array;
  private child: Int32Array;
  private labelAt: Int32Array;
  private labelLength: Int32Array;
  private entryCount = 0;
  private freeEntry = NONE;
  // Nodes, by node id: first and last entry.
  private first: Int32Array;
  private last: Int32Array;
  private nodeCount = 0;
  private freeNode = NONE;
  /** The nodes and entries of the walk down to a key being deleted. */
  private pathNodes: number[] = [];
  private pathEntries: number[] = [];

  /**
   * `capacity`: the entries and nodes it has room for before its columns grow (they double each time); `pool`:
   * where labels' characters go, which others may share (it only ever grows).
   */
  constructor(capacity = 256, pool = new CharPool(4 * capacity)) {
    this.pool = pool;
    [this.next, this.child, this.labelAt, this.labelLength] = columns(4, capacity);
    [this.first, this.last] = columns(2, capacity);
    this.newNode();
  }

  /**
   * Sets the value of the key made of `key`'s characters from `from` to `to`, all of them unless told (SearchableMap's
   * `set`: createPath, then the leaf). `keyAt`: where the pool already holds those characters, if it does: a new label
   * is then a run of them. A range lets a caller look up many keys of one string without making a string of each.
   */
  set(key: string, value: number, keyAt = NONE, from = 0, to = key.length): void {
    let node = ROOT;
    let pos = from;
    outer: while (pos < to) {
      const unit = key.charCodeAt(pos);
      for (let e = this.first[node]; e !== NONE; e = this.next[e]) {
        if (this.isLeaf(e) || this.pool.units[this.labelAt[e]] !== unit) continue;
        const at = this.labelAt[e];
        const length = this.labelLength[e];
        const len = Math.min(to - pos, length);
        let offset = 1;
        while (offset < len && key.charCodeAt(pos + offset) === this.pool.units[at + offset]) offset++;
        if (offset === length) {
          node = this.child[e];
        } else {
          // The label splits where the key leaves it: an intermediate node holds the rest of the label, and its
          // edge takes the label's place at the end of the node's order.
          const intermediate = this.newNode();
          this.append(intermediate, this.child[e], at + offset, length - offset);
          this.append(node, intermediate, at, offset);
          this.remove(node, e);
          node = intermediate;
        }
        pos += offset;
        continue outer;
      }
      const leafNode = this.newNode();
      this.append(node, leafNode, keyAt === NONE ? this.pool.store(key, pos, to) : keyAt + pos - from, to - pos);
      node = leafNode;
      break;
    }
    // Appending may grow the columns: the entry is written once it is in.
    const found = this.leafOf(node);
    const leaf = found === NONE ? this.append(node, LEAF, 0, 0) : found;
    this.child[leaf] = LEAF - value;
  }

  /** The value of the key made of `key`'s characters from `from` to `to` (see `set`), or -1 when it is not in. */
  get(key: string, from = 0, to = key.length): number {
    let node = ROOT;
    for (let pos = from; pos < to; ) {
      const e = this.edgeStarting(node, key, pos, to);
      if (e === NONE) return NONE;
      node = this.child[e];
      pos += this.labelLength[e];
    }
    const leaf = this.leafOf(node);
    return leaf === NONE ? NONE : this.valueOf(leaf);
  }

  /** Deletes `key` (SearchableMap's `delete`: nodes left empty go, a node left with one edge merges into it). */
  delete(key: string): void {
    const nodes = this.pathNodes;
    const entries = this.pathEntries;
    nodes.length = 0;
    entries.length = 0;
    let node = ROOT;
    for (let pos = 0; pos < key.length; ) {
      const e = this.edgeStarting(node, key, pos);
      if (e === NONE) return;
      nodes.push(node);
      entries.push(e);
      node = this.child[e];
      pos += this.labelLength[e];
    }
    const leaf = this.leafOf(node);
    if (leaf !== NONE) this.remove(node, leaf);
    this.tidy(node, nodes.length);
  }

  /**
   * The values of the keys starting with `prefix`, in the order SearchableMap's `atPrefix(prefix)` iterates them
   * (depth first, each node's entries from the last inserted to the first).
   */
  forEachWithPrefix(prefix: string, each: (value: number) => void): void {
    let node = ROOT;
    let pos = 0;
    while (pos < prefix.length) {
      const e = this.edgeStarting(node, prefix, pos);
      if (e !== NONE) {
        node = this.child[e];
        pos += this.labelLength[e];
        continue;
      }
      // The prefix ends inside a label: that edge's subtree, if there is one.
      for (let k = this.first[node]; k !== NONE; k = this.next[k]) {
        if (!this.isLeaf(k) && this.labelStartsWith(k, prefix, pos)) return this.forEachUnder(this.child[k], each);
      }
      return;
    }
    this.forEachUnder(node, each);
  }

  /**
   * The values of the keys within `maxDistance` edits of `query`, with their distance, in the order
   * SearchableMap's `fuzzyGet` finds them (the same walk over the same Levenshtein matrix).
   */
  fuzzy(query: string, maxDistance: number, each: (value: number, distance: number) => void): void {
    const n = query.length + 1;
    const m = n + maxDistance;
    const matrix = new Uint8Array(m * n).fill(maxDistance + 1);
    for (let j = 0; j < n; ++j) matrix[j] = j;
    for (let i = 1; i < m; ++i) matrix[i * n] = i;
    this.fuzzyUnder(ROOT, query, maxDistance, matrix, 1, n, each);
  }

  private fuzzyUnder(
    node: number,
    query: string,
    maxDistance: number,
    matrix: Uint8Array,
    m: number,
    n: number,
    each: (value: number, distance: number) => void,
  ): void {
    const offset = m * n;
    entries: for (let e = this.first[node]; e !== NONE; e = this.next[e]) {
      if (this.isLeaf(e)) {
        const distance = matrix[offset - 1];
        if (distance <= maxDistance) each(this.valueOf(e), distance);
        continue;
      }
      let i = m;
      const at = this.labelAt[e];
      for (let pos = 0; pos < this.labelLength[e]; ++pos, ++i) {
        const unit = this.pool.units[at + pos];
        const thisRow = n * i;
        const prevRow = thisRow - n;
        let minDistance = matrix[thisRow];
        const jmin = Math.max(0, i - maxDistance - 1);
        const jmax = Math.min(n - 1, i + maxDistance);
        for (let j = jmin; j < jmax; ++j) {
          const different = unit !== query.charCodeAt(j) ? 1 : 0;
          const rpl = matrix[prevRow + j] + different;
          const del = matrix[prevRow + j + 1] + 1;
          const ins = matrix[thisRow + j] + 1;
          const dist = (matrix[thisRow + j + 1] = Math.min(rpl, del, ins));
          if (dist < minDistance) minDistance = dist;
        }
        // Distances never shrink further down: nothing below this edge can match.
        if (minDistance > maxDistance) continue entries;
      }
      this.fuzzyUnder(this.child[e], query, maxDistance, matrix, i, n, each);
    }
  }

  /** Every value under `node`, depth first, each node's entries from the last to the first. */
  private forEachUnder(node: number, each: (value: number) => void): void {
    const stack: number[] = [];
    for (let e = this.first[node]; e !== NONE; e = this.next[e]) stack.push(e);
    while (stack.length > 0) {
      const e = stack.pop()!;
      if (this.isLeaf(e)) {
        each(this.valueOf(e));
        continue;
      }
      for (let k = this.first[this.child[e]]; k !== NONE; k = this.next[k]) stack.push(k);
    }
  }

  /** The first edge of `node` whose label is the start of `key` from `pos` to `end` (SearchableMap's trackDown). */
  private edgeStarting(node: number, key: string, pos: number, end = key.length): number {
    for (let e = this.first[node]; e !== NONE; e = this.next[e]) {
      const length = this.labelLength[e];
      if (this.isLeaf(e) || length > end - pos) continue;
      const at = this.labelAt[e];
      let i = 0;
      while (i < length && this.pool.units[at + i] === key.charCodeAt(pos + i)) i++;
      if (i === length) return e;
    }
    return NONE;
  }

  /** Whether entry `e`'s label starts with `key`'s characters from `pos`. */
  private labelStartsWith(e: number, key: string, pos: number): boolean {
    const rest = key.length - pos;
    if (rest > this.labelLength[e]) return false;
    const at = this.labelAt[e];
    for (let i = 0; i < rest; i++) if (this.pool.units[at + i] !== key.charCodeAt(pos + i)) return false;
    return true;
  }

  private isLeaf(e: number): boolean {
    return this.child[e] <= LEAF;
  }

  /** The value of leaf entry `e`. */
  private valueOf(e: number): number {
    return LEAF - this.child[e];
  }

  /**
   * `node`, reached through the path's entry at `depth - 1`, just lost an entry: left empty it goes, left with
   * one edge it merges into its parent's edge.
   */
  private tidy(node: number, depth: number): void {
    const e = this.first[node];
    if (e === NONE) this.cleanup(depth);
    else if (this.next[e] === NONE && !this.isLeaf(e)) this.merge(depth, e);
  }

  private leafOf(node: number): number {
    for (let e = this.first[node]; e !== NONE; e = this.next[e]) if (this.isLeaf(e)) return e;
    return NONE;
  }

  /** Takes away the edge to a node left empty, and what that leaves empty or with one edge (SearchableMap's cleanup). */
  private cleanup(depth: number): void {
    if (depth === 0) return;
    const node = this.pathNodes[depth - 1];
    const e = this.pathEntries[depth - 1];
    this.dropNode(this.child[e]);
    this.remove(node, e);
    this.tidy(node, depth - 1);
  }

  /**
   * The node reached through the path's entry at `depth - 1` is left with the one edge `only`: the parent's edge
   * to it becomes one edge of both labels, put last in the parent's order (SearchableMap's merge).
   */
  private merge(depth: number, only: number): void {
    if (depth === 0) return;
    const parent = this.pathNodes[depth - 1];
    const e = this.pathEntries[depth - 1];
    const joined = this.storeJoined(e, only);
    const target = this.child[only];
    const merged = this.child[e];
    this.append(parent, target, joined, this.labelLength[e] + this.labelLength[only]);
    this.remove(parent, e);
    this.remove(merged, only);
    this.dropNode(merged);
  }

  /** Gives back the room the columns keep to grow, after a batch of additions (see `settled`). */
  settle(): void {
    [this.next, this.child, this.labelAt, this.labelLength] = settled(
      [this.next, this.child, this.labelAt, this.labelLength],
      this.entryCount,
    );
    [this.first, this.last] = settled([this.first, this.last], this.nodeCount);
  }

  private newNode(): number {
    let node = this.freeNode;
    if (node !== NONE) {
      this.freeNode = this.first[node];
    } else {
      node = this.nodeCount++;
      if (node === this.first.length) [this.first, this.last] = [this.first, this.last].map(grown);
    }
    this.first[node] = NONE;
    this.last[node] = NONE;
    return node;
  }

  /** An empty node's id goes back for reuse. */
  private dropNode(node: number): void {
    this.first[node] = this.freeNode;
    this.freeNode = node;
  }

  /** Adds an entry at the end of `node`'s order; answers its id. */
  private append(node: number, child: number, labelAt: number, labelLength: number): number {
    let e = this.freeEntry;
    if (e !== NONE) {
      this.freeEntry = this.next[e];
    } else {
      e = this.entryCount++;
      if (e === this.next.length) {
        [this.next, this.child, this.labelAt, this.labelLength] = [this.next, this.child, this.labelAt, this.labelLength].map(grown);
      }
    }
    this.child[e] = child;
    this.labelAt[e] = labelAt;
    this.labelLength[e] = labelLength;
    this.next[e] = NONE;
    if (this.last[node] === NONE) this.first[node] = e;
    else this.next[this.last[node]] = e;
    this.last[node] = e;
    return e;
  }

  /** Takes entry `e` out of `node`'s order; its id goes back for reuse. */
  private remove(node: number, e: number): void {
    let before = NONE;
    for (let k = this.first[node]; k !== e; k = this.next[k]) before = k;
    const after = this.next[e];
    if (before === NONE) this.first[node] = after;
    else this.next[before] = after;
    if (after === NONE) this.last[node] = before;
    this.next[e] = this.freeEntry;
    this.freeEntry = e;
  }

  /** The labels of entries `a` and `b` one after the other in the pool; answers where they start. */
  private storeJoined(a: number, b: number): number {
    const at = this.pool.reserve(this.labelLength[a] + this.labelLength[b]);
    const { units } = this.pool;
    units.copyWithin(at, this.labelAt[a], this.labelAt[a] + this.labelLength[a]);
    units.copyWithin(at + this.labelLength[a], this.labelAt[b], this.labelAt[b] + this.labelLength[b]);
    return at;
  }
}
