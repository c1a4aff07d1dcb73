/**
 * The first `k` items of `items` in `order`, sorted (every item when there are fewer). Past a few times `k`
 * items they are chosen with a bounded heap, about one comparison per item instead of a sort's dozens: what
 * the first rows of a long list cost, whatever its length. Equal items keep the order they came in.
 */
export function firstInOrder<T>(items: readonly T[], k: number, order: (a: T, b: T) => number): T[] {
  if (k <= 0) return [];
  const at = new Map<T, number>();
  items.forEach((item, i) => at.set(item, i));
  const stable = (a: T, b: T) => order(a, b) || at.get(a)! - at.get(b)!;
  if (items.length <= 4 * k) return [...items].sort(stable).slice(0, k);
  // A heap whose top is the last of the first `k` seen so far.
  const heap: T[] = [];
  const above = (i: number, j: number) => stable(heap[i], heap[j]) > 0;
  const swap = (i: number, j: number) => ([heap[i], heap[j]] = [heap[j], heap[i]]);
  for (const item of items) {
    if (heap.length < k) {
      heap.push(item);
      for (let i = heap.length - 1; i > 0 && above(i, (i - 1) >> 1); i = (i - 1) >> 1) swap(i, (i - 1) >> 1);
    } else if (stable(item, heap[0]) < 0) {
      heap[0] = item;
      for (let i = 0; ; ) {
        const l = 2 * i + 1;
        const r = l + 1;
        let top = i;
        if (l < k && above(l, top)) top = l;
        if (r < k && above(r, top)) top = r;
        if (top === i) break;
        swap(i, top);
        i = top;
      }
    }
  }
  return heap.sort(stable);
}
