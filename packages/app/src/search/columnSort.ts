// Sorting numbers by a column of keys in place, allocating nothing: the word index orders each field's terms
// of every note it indexes, and a sort with a comparator makes buffers of its own each time, garbage that over
// a first build of thousands of notes raised the engine's heap, and so its high-water mark, by tens of MB.

/** Sorts `ids[0..count)` by ascending `keys[id]` (heapsort: no recursion, no buffer; keys taken as distinct). */
export function sortByKey(ids: Int32Array, count: number, keys: Int32Array): void {
  for (let root = (count >> 1) - 1; root >= 0; root--) siftDown(ids, root, count, keys);
  for (let end = count - 1; end > 0; end--) {
    const top = ids[0];
    ids[0] = ids[end];
    ids[end] = top;
    siftDown(ids, 0, end, keys);
  }
}

function siftDown(ids: Int32Array, root: number, end: number, keys: Int32Array): void {
  const id = ids[root];
  const key = keys[id];
  for (let child = 2 * root + 1; child < end; child = 2 * root + 1) {
    if (child + 1 < end && keys[ids[child + 1]] > keys[ids[child]]) child++;
    if (keys[ids[child]] <= key) break;
    ids[root] = ids[child];
    root = child;
  }
  ids[root] = id;
}
