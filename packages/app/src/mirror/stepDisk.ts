import { keepAppText } from "./appVersions";
import { importFiles } from "./importFiles";
import { errorText, type PassContext } from "./passContext";
import { readAhead } from "./passFs";
import type { LiveIndex } from "./passMemo";
import { decideRead, planDiskToWorkspace } from "./plan";
import type { ScannedFile } from "./walk";

/**
 * Disk to workspace: files changed or new since their record are read (a few ahead) and replace their note's
 * text or become notes; notes whose recorded file is gone are archived. Answers the keys whose file is known
 * to match its record now, and whether the workspace changed.
 */
export async function applyDiskToWorkspace(
  ctx: PassContext,
  scanFiles: ReadonlyMap<string, ScannedFile>,
  live: LiveIndex,
): Promise<{ known: Set<string>; changed: boolean }> {
  const { store, files, report, contentHash } = ctx;
  const plan = planDiskToWorkspace(scanFiles, files, live, ctx.covered);
  const known = new Set<string>(plan.unchanged);
  let changed = false;
  const imports: { file: ScannedFile; text: string }[] = [];
  const read = readAhead(ctx.fs, plan.reads.map((r) => r.file.path));
  for (const { key: k, file, note } of plan.reads) {
    changed = true; // an await: others may change the workspace meanwhile
    const got = await read(file.path);
    if (!("text" in got)) {
      report.filesSkipped.push({ path: file.path, error: errorText(got.failed) });
      continue; // unreadable (or not UTF-8): left alone this pass
    }
    const text = got.text;
    const h = contentHash(text);
    const rec = files.get(k);
    // The note may have been deleted or archived here while the file was read (or its text kept): the
    // file's news then has no note to go to, and becomes a note of its own rather than a file recorded as
    // synced, which the stale step would remove.
    const stillLive = (id: string) => store.getNote(id)?.archived === false;
    if (note && stillLive(note.id)) {
      const current = store.getNoteContent(note.id);
      const outcome = decideRead(text, h, rec, current, contentHash);
      if (outcome === "replace-keeping-app-text") {
        // Both sides changed since the last pass: the file wins, the application's text is kept first.
        if ((await keepAppText(store, note, current, ctx.now)) === "history") report.appVersionsInHistory++;
        else report.appVersionsKept++;
      }
      if (outcome !== "same") {
        if (stillLive(note.id)) {
          store.setNoteContent(note.id, text);
          report.notesReplaced++;
        } else {
          imports.push({ file, text });
        }
      }
    } else if (note && rec && h === rec.h) {
      // unchanged text, its note gone meanwhile: the stale step takes the file like any other
    } else {
      // New files become notes together after the walk's reads: one transaction, not one per file.
      imports.push({ file, text });
    }
    files.set(k, { h, m: file.m, s: file.s });
    known.add(k);
  }
  if (imports.length > 0) {
    importFiles(ctx, imports);
    report.notesCreated += imports.length;
    changed = true;
  }
  for (const { key: k, note } of plan.archives) {
    store.updateNote(note.id, { archived: true });
    files.delete(k);
    report.notesArchived++;
    changed = true;
  }
  return { known, changed };
}
