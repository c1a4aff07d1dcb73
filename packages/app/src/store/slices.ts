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

/**
 * How much time the next slice may give to items (ms), learnt from the slices before. Runs one after the
 * other over the same kind of work (an import's successive batches) share one, so that each run starts at
 * the pace the last one found instead of learning it again from a single item.
 */
export interface SlicePace {
  forItems: number;
}

export interface SliceOptions {
  budgetMs?: number;
  now?: () => number;
  pause?: () => Promise<void>;
  pace?: SlicePace;
}

/**
 * Runs `slice` until `count` items are done. Each call gets the index to start at and the time (on `now`'s
 * clock) it should stop taking items by; it does at least one and answers the index to start the next slice
 * at. What a slice costs past that time (a workspace transaction's observers run after its last item) is
 * learnt from the slices before: the time given for items shrinks until the whole task fits the budget, and
 * grows back, at most doubling from one slice to the next, when it fits easily (a slice of one quick item
 * says little about what its observers cost for many). A first run takes one item first: the first note
 * shows at once.
 */
export async function runInSlices(
  count: number,
  slice: (from: number, deadline: number) => number,
  options: SliceOptions = {},
): Promise<void> {
  const now = options.now ?? (() => performance.now());
  const pause = options.pause ?? yieldToPage;
  const budget = options.budgetMs ?? sliceBudgetMs;
  const pace = options.pace ?? { forItems: 0 };
  let done = 0;
  while (done < count) {
    if (done > 0) await pause();
    const start = now();
    done = Math.max(slice(done, start + pace.forItems), done + 1);
    const took = now() - start;
    const base = Math.max(pace.forItems, budget / 10);
    const fitted = took > 0 ? (base * budget) / took : budget;
    const next = Math.min(budget, 2 * base, Math.max(budget / 10, fitted));
    // A last slice cut short by the items running out says nothing of how much more would have fitted.
    if (done < count || next < pace.forItems) pace.forItems = next;
  }
}
