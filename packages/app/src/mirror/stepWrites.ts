import { errorText, parentPath, type PassContext } from "./passContext";
import type { WriteAction } from "./plan";
import { sighted } from "./racy";
import type { MirrorNote } from "./storeApi";

/** Note files per host call, and calls under way at once: a first export is a stream of writes. */
const writesPerBatch = 64;
const batchBytes = 4 << 20;
const batchesInFlight = 3;

/**
 * Writes the planned notes, a batch of files per host call and a few calls under way, each guarded as
 * planned. A note's text is taken when its batch leaves, with its hash; the record takes the written
 * file's own size and time from the answer.
 */
export async function applyWrites(ctx: PassContext, actions: WriteAction[], notes: ReadonlyMap<string, MirrorNote>): Promise<void> {
  const { fs, store, files, hashText, memo, report } = ctx;
  const clock = ctx.slices?.now ?? (() => performance.now());
  const madeDirs = new Map<string, Promise<void>>();
  const ensureDir = (dir: string) => {
    let made = madeDirs.get(dir);
    if (!made) {
      // A failed mkdir is no stop: the write into it fails too and is tried again next pass.
      made = fs.mkdir(dir, { recursive: true }).catch(() => undefined);
      madeDirs.set(dir, made);
    }
    return made;
  };
  let next = 0;
  const sendBatch = async (): Promise<void> => {
    const batch: { action: WriteAction; text: string; hash: string }[] = [];
    let bytes = 0;
    while (next < actions.length && batch.length < writesPerBatch && bytes < batchBytes) {
      const action = actions[next++];
      // Deleted or archived since the plan (other batches were awaited): nothing of it to write.
      if (store.getNote(action.noteId)?.archived !== false) continue;
      const text = store.getNoteContent(action.noteId);
      // The memo still holding the planned hash says the text is the one planned: no second hashing.
      const hash = memo?.hashes.get(action.noteId) === action.hash ? action.hash : await hashText(text);
      if (files.get(action.key)?.h === hash) continue;
      batch.push({ action, text, hash });
      bytes += text.length;
    }
    if (batch.length === 0) return;
    const dirs = new Set(batch.filter((b) => "absent" in b.action.expect).map((b) => parentPath(b.action.path)));
    await Promise.all([...dirs].map(ensureDir));
    let results;
    try {
      results = await fs.writeTextFiles(batch.map((b) => ({ path: b.action.path, text: b.text, expect: b.action.expect })));
    } catch (e) {
      results = batch.map(() => ({ status: "failed" as const, error: errorText(e) }));
    }
    // The disk's clock has reached each written file's time once the answer is in: a save in the same time
    // grain can still follow, so the new records are to be read again until a grain has passed (racy.ts).
    const answeredAt = clock();
    batch.forEach(({ action, hash }, i) => {
      const r = results[i] ?? { status: "failed", error: "no answer" };
      if (r.status === "written") {
        files.set(action.key, sighted({ h: hash, m: r.mtime ?? 0, s: r.size, n: action.noteId }, answeredAt, answeredAt));
        report.filesWritten++;
      } else if (r.status === "failed") {
        // the record stays: the next pass tries again
        const note = notes.get(action.noteId);
        report.notesWithoutFile.push({ id: action.noteId, title: note?.title ?? "", path: action.path, reason: "failed", error: r.error });
      } else {
        // Another program made or changed the file after the walk: it is read next pass, nothing is overwritten.
        const rec = files.get(action.key);
        if (rec) files.set(action.key, { ...rec, m: 0, s: -1 });
        report.changedMeanwhile++;
      }
    });
  };
  const lane = async () => {
    while (next < actions.length) await sendBatch();
  };
  await Promise.all(Array.from({ length: batchesInFlight }, lane));
}

