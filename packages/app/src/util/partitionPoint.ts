/**
 * The first index in [0, count) at which `before` is false, for a `before` that holds on a prefix of the
 * indexes and nowhere after it (a sorted list asked "is this element still before the one I look for?").
 * Answers `count` when it holds everywhere. The one binary search of the page code.
 */
export function partitionPoint(count: number, before: (index: number) => boolean): number {
  let lo = 0;
  let hi = count;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (before(mid)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}
