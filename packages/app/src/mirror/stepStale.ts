import { importFiles } from "./importFiles";
import { errorText, type PassContext } from "./passContext";
import { notesAwaitingFile, planStale } from "./plan";
import { seenSince, sighted } from "./racy";
import type { ScannedFile } from "./walk";

/**
 * Stale files: recorded, but no live note maps there any more (retitled, moved, archived or deleted here),
 * each kept while its note has no other file.
 * Each is removed only as the walk saw it, the host checking that as it removes; one edited outside since
 * its record is read first and becomes a note instead.
 */
export async function removeStaleFiles(
  ctx: PassContext,
  liveKeys: ReadonlySet<string>,
  scanFiles: ReadonlyMap<string, ScannedFile>,
  known: ReadonlySet<string>,
): Promise<void> {
  const { fs, files, report, hashText } = ctx;
  const isLive = (id: string) => ctx.store.getNote(id)?.archived === false;
  const stale = planStale(files, liveKeys, scanFiles, known, ctx.covered, notesAwaitingFile(files, liveKeys, isLive));
  for (const k of stale.drop) files.delete(k);
  const clock = ctx.slices?.now ?? (() => performance.now());
  const started = clock();
  for (const { key: k, file, record, verify } of stale.remove) {
    if (verify) {
      let text: string;
      const readAt = clock();
      try {
        text = await fs.readTextFile(file.path);
      } catch {
        continue; // never deleted unread; tried again next pass
      }
      const h = await hashText(text);
      if (h !== record.h) {
        // Edited outside while its note was retitled, moved or archived here: the edit becomes a note.
        await importFiles(ctx, [{ key: k, file, text, hash: h }]);
        const made = files.get(k);
        if (made?.h === h) files.set(k, sighted(made, seenSince(record, file.m, file.s) ?? started, readAt));
        report.editsKeptAsNotes++;
        continue;
      }
    }
    let outcome: "removed" | "changed" | "absent";
    try {
      // The very file the walk saw, holding the text its record (or the read above) gave, checked as it goes.
      outcome = await fs.removeIfUnchanged(file.path, { size: file.s, mtime: file.m, hash: record.h });
    } catch (e) {
      // A locked folder, a busy disk: the record stays, so the next pass tries again instead of taking the
      // file that remains for a new one and making its note twice.
      report.removalsFailed.push({ path: file.path, error: errorText(e), dir: false });
      continue;
    }
    if (outcome === "changed") {
      // Saved by another program since the walk: kept, and read next pass like any changed file.
      files.set(k, { ...record, m: 0, s: -1 });
      report.changedMeanwhile++;
      continue;
    }
    if (outcome === "removed") report.filesRemoved++;
    files.delete(k);
  }
}
