import { sliceBudgetMs, yieldToPage } from "../store/slices";
import type { PassContext } from "./passContext";
import { HASH_SLICE_UNITS } from "./slicedHash";

/** Tries at a long text whose note keeps changing while it is hashed, before the plan hashes it at once. */
const longTextTries = 3;

/**
 * Fills the memo with the hash of every given note's text before the writes are planned, with the page's
 * turn between slices of the work: planned in one go, the hashing of many notes or of one long note holds
 * the page for as long as it takes. A short text is hashed in the task that took it; a long one over
 * several tasks, and kept only when its note did not change meanwhile (the memo holds only current
 * hashes). Without a memo there is nowhere to keep them: the plan hashes as it goes.
 */
export async function hashNotesAhead(ctx: PassContext, noteIds: Iterable<string>): Promise<void> {
  const { memo, store } = ctx;
  if (!memo) return;
  const now = ctx.slices?.now ?? (() => performance.now());
  const pause = ctx.slices?.pause ?? yieldToPage;
  let sliceEnd = now() + sliceBudgetMs;
  for (const id of noteIds) {
    if (now() > sliceEnd) {
      await pause();
      sliceEnd = now() + sliceBudgetMs;
    }
    if (memo.hashes.has(id)) continue;
    const text = store.getNoteContent(id);
    if (text.length <= HASH_SLICE_UNITS) memo.hashes.set(id, ctx.contentHash(text));
    else await hashLongText(ctx, id, text);
  }
}

async function hashLongText(ctx: PassContext, id: string, first: string): Promise<void> {
  const memo = ctx.memo!;
  let text = first;
  for (let tries = 0; tries < longTextTries; tries++) {
    const mark = memo.mark();
    const hash = await ctx.hashText(text);
    if (!memo.changedSince(id, mark)) {
      memo.hashes.set(id, hash);
      return;
    }
    text = ctx.store.getNoteContent(id);
  }
}
