/**
 * Long runs of workspace changes (an import of thousands of files) cut into slices the page can breathe
 * between: each slice works until its time is up, then the page gets its turn (keystrokes, painting) before
 * the next one. Cut by time, not by count: the same slice is quick on a quiet machine and slow on a busy one.
 */

/** The work one slice may do (ms): with the change's own observers after it, a task stays far under 50 ms. */
export const sliceBudgetMs = 10;

/** Lets every task that waits run (input, painting) before going on. */
export function yieldToPage(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

export interface SliceOptions {
  budgetMs?: number;
  now?: () => number;
  pause?: () => Promise<void>;
}

/**
 * Runs `slice` until `count` items are done. Each call gets the index to start at and the time (on `now`'s
 * clock) it should stop taking items by; it does at least one and answers the index to start the next slice
 * at. What a slice costs past that time (a workspace transaction's observers run after its last item) is
 * learnt from the slices before: the time given for items shrinks until the whole task fits the budget, and
 * grows back when it fits easily. The first slice takes one item: the first note shows at once.
 */
export async function runInSlices(
  count: number,
  slice: (from: number, deadline: number) => number,
  options: SliceOptions = {},
): Promise<void> {
  const now = options.now ?? (() => performance.now());
  const pause = options.pause ?? yieldToPage;
  const budget = options.budgetMs ?? sliceBudgetMs;
  let done = 0;
  let forItems = 0; // the first slice: one item
  while (done < count) {
    if (done > 0) await pause();
    const start = now();
    done = Math.max(slice(done, start + forItems), done + 1);
    const took = now() - start;
    forItems = Math.min(budget, Math.max(budget / 10, took > 0 ? (Math.max(forItems, budget / 10) * budget) / took : budget));
  }
}
