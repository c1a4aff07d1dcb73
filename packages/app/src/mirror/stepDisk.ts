import { keepAppText } from "./appVersions";
import { FileTexts } from "./fileTexts";
import { ImportQueue } from "./importFiles";
import { mirrorNotePath } from "./naming";
import { errorText, type PassContext } from "./passContext";
import { readAhead } from "./passFs";
import type { LiveIndex } from "./passMemo";
import { decideRead, fileOwner, planDiskToWorkspace, type ReadOutcome } from "./plan";
import { firstSeenKnown, seenSince, sighted } from "./racy";
import type { MirrorFileRecord } from "./records";
import type { MirrorNote } from "./storeApi";
import type { ScannedFile } from "./walk";

/**
 * How long one pass goes on reading files changed outside (ms) before it lets the application's own edits
 * through to the disk: what it has not read by then, the next pass reads. A thousand files rewritten at once
 * (a checkout, a sync client) come in over a few passes instead of holding every edit made here meanwhile.
 */
export const readHoldMs = 2000;

/**
 * Disk to workspace: files changed or new since their record are read (a few ahead) and replace their note's
 * text or become notes; notes whose recorded file is gone are archived. Answers the keys whose file is known
 * to match its record now, and whether the workspace changed. Reads stop after `readHoldMs`; the files left
 * unread are neither known nor overwritten, and counted in the report for a pass to follow soon.
 */
export async function applyDiskToWorkspace(
  ctx: PassContext,
  scanFiles: ReadonlyMap<string, ScannedFile>,
  live: LiveIndex,
): Promise<{ known: Set<string>; changed: boolean }> {
  const { files, report, hashText } = ctx;
  const plan = planDiskToWorkspace(scanFiles, files, live, ctx.covered);
  const known = new Set<string>(plan.unchanged);
  let changed = false;
  const imports = new ImportQueue(ctx);
  const texts = new FileTexts(ctx, imports, (item) =>
    takeFileText(ctx, item.note, item.text, "replace-keeping-app-text"),
  );
  const clock = ctx.slices?.now ?? (() => performance.now());
  // Every stat of the walk has answered by now: the disk's clock has reached each time it gave.
  const walked = clock();
  const holdUntil = walked + (ctx.readHoldMs ?? readHoldMs);
  const sightings = new Map<string, Sighting>();
  const reads = plan.reads;
  const read = readAhead(ctx.fs, reads.map((r) => r.file.path), clock);
  for (let r = 0; r < reads.length; r++) {
    if (r > 0 && clock() > holdUntil) {
      report.readsDeferred += reads.length - r;
      break;
    }
    const { key: k, file, note } = reads[r];
    changed = true; // an await: others may change the workspace meanwhile
    const rec = files.get(k);
    const seenAt = seenSince(rec, file.m, file.s) ?? walked;
    const got = await read(file.path);
    if (!("text" in got)) {
      report.filesSkipped.push({ path: file.path, error: errorText(got.failed) });
      continue; // unreadable (or not UTF-8): left alone this pass
    }
    const text = got.text;
    const h = await hashText(text);
    const recNow = files.get(k);
    const record = (next: MirrorFileRecord) => files.set(k, sighted(next, seenAt, got.at));
    const owner = fileOwner(recNow, note, h, (id) => liveNote(ctx, id));
    if (owner.kind === "note") {
      // The live note at its path, the one the file was last written or read for, takes its text.
      const outcome = decideRead(text, h, recNow, ctx.store.getNoteContent(owner.note.id));
      if (outcome === "replace-keeping-app-text" && texts.batching) {
        // Its record comes with the batch; it settles below with the others read in this pass.
        sightings.set(k, { seenAt, readAt: got.at, hash: h });
        known.add(k);
        await texts.add({ key: k, file, text, hash: h, note: owner.note });
        imports.startIfDue();
        continue;
      }
      const taken = await takeFileText(ctx, owner.note, text, outcome);
      if (taken) record({ h, m: file.m, s: file.s, n: owner.note.id });
      else imports.add({ key: k, file, text, hash: h });
    } else if (owner.kind === "import") {
      imports.add({ key: k, file, text, hash: h });
    } else {
      record({ ...recNow, h, m: file.m, s: file.s });
    }
    sightings.set(k, { seenAt, readAt: got.at, hash: h });
    known.add(k);
    imports.startIfDue();
  }
  await texts.flush();
  await imports.finish();
  settleImported(files, scanFiles, sightings);
  report.notesCreated += imports.imported;
  if (imports.imported > 0) changed = true;
  if (await archiveVanished(ctx, plan.archives)) changed = true;
  return { known, changed };
}

interface Sighting {
  seenAt: number;
  readAt: number;
  hash: string;
}

/**
 * Files made notes in this pass got their records as they went in: those settle by the same rule as the
 * records of files read for a note, when they describe the very file and text read.
 */
function settleImported(
  files: Map<string, MirrorFileRecord>,
  scanFiles: ReadonlyMap<string, ScannedFile>,
  sightings: ReadonlyMap<string, Sighting>,
): void {
  for (const [k, seen] of sightings) {
    const rec = files.get(k);
    const file = scanFiles.get(k);
    if (rec && !firstSeenKnown(rec) && file && rec.h === seen.hash && rec.m === file.m && rec.s === file.s) {
      files.set(k, sighted(rec, seen.seenAt, seen.readAt));
    }
  }
}

/** The note as it is now, when it is still live (not deleted, not archived). */
function liveNote(ctx: PassContext, id: string): MirrorNote | null {
  const note = ctx.store.getNote(id);
  return note && note.archived === false ? note : null;
}

/**
 * The file's text replaces the note's when the note differs; the note's own text goes to its version
 * history first, so nothing written here disappears without a copy (an outside editor may save a copy it
 * read before the application's last edit reached the file). Answers false when the note was deleted or
 * archived meanwhile: the file's news then has no note to go to.
 */
async function takeFileText(ctx: PassContext, note: MirrorNote, text: string, outcome: ReadOutcome): Promise<boolean> {
  const { store, report } = ctx;
  if (outcome === "same") return true;
  if (outcome === "replace-keeping-app-text") {
    const kept = await keepAppText(store, note, store.getNoteContent(note.id), ctx.now);
    if (kept === "history") report.appVersionsInHistory++;
    else report.appVersionsKept++;
  }
  if (!liveNote(ctx, note.id)) return false;
  store.setNoteContent(note.id, text);
  report.notesReplaced++;
  return true;
}

/**
 * Notes whose recorded file the walk didn't find are archived, each after a second look at that moment: an
 * editor that saves by removing the file and writing it anew must not cost the note its identity.
 */
async function archiveVanished(ctx: PassContext, archives: { key: string; note: MirrorNote }[]): Promise<boolean> {
  const { fs, store, files, report } = ctx;
  let changed = false;
  const crumbs = (id: string | null) => store.folderBreadcrumb(id);
  for (const { key: k, note } of archives) {
    const now = liveNote(ctx, note.id);
    // Retitled, moved, archived or deleted since the walk: its old file's absence says nothing about it.
    if (!now) continue;
    const path = mirrorNotePath(now, crumbs);
    if (ctx.key(path) !== k) continue;
    let present: boolean;
    try {
      present = await fs.exists(path);
    } catch {
      continue; // no answer, no conclusion: looked at again next pass
    }
    if (present) {
      const rec = files.get(k);
      if (rec) files.set(k, { ...rec, m: 0, s: -1 }); // back meanwhile: read next pass
      report.changedMeanwhile++;
      continue;
    }
    if (!liveNote(ctx, note.id)) continue;
    store.updateNote(note.id, { archived: true });
    files.delete(k);
    report.notesArchived++;
    changed = true;
  }
  return changed;
}
