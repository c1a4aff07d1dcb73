/**
 * One pass of the mirror: each step decides from the walk, the records and the notes (plan.ts) and applies
 * that (step*.ts), checking every destructive precondition at the moment it acts.
 */
import type { SliceOptions } from "../store/slices";
import type { MirrorFs } from "./fsApi";
import { buildLiveIndex } from "./liveIndex";
import { contentHash as defaultContentHash, mirrorRootName, pathKey } from "./naming";
import { contentHashInSlices } from "./slicedHash";
import { emptyReport, type MirrorPassReport, type MirrorState, type PassContext } from "./passContext";
import { forgettingListings } from "./passFs";
import type { MirrorMemo } from "./passMemo";
import { planWrites, recordsOfUnheldNotes } from "./plan";
import { journalFileRecords, saveMirrorRecords, saveMirrorRecordsInSlices, type KeyValueStorage, type MirrorFileRecord } from "./records";
import { keepOwnFiles, preferRecordedHolders } from "./holders";
import { applyDiskToWorkspace } from "./stepDisk";
import { writeAttachments } from "./stepAttachments";
import { removeStaleFiles } from "./stepStale";
import { applyTree } from "./stepTree";
import { hashNotesAhead } from "./stepHashes";
import { applyWrites } from "./stepWrites";
import type { MirrorStore } from "./storeApi";
import { isCovered, Listings, walkMirrorTree, type WalkResult } from "./walk";

export type { MirrorPassReport, MirrorState } from "./passContext";

export interface MirrorPassDeps {
  fs: MirrorFs;
  store: MirrorStore;
  state: MirrorState;
  storage: KeyValueStorage;
  now?: () => Date;
  /**
   * what earlier passes learnt about the workspace, kept valid by the workspace's observers; without it
   * every pass indexes and hashes every note
   */
  memo?: MirrorMemo;
  /** the content hash (a seam for tests counting how much a pass hashes) */
  hash?: (text: string) => string;
  /**
   * Sweeps the hidden files the host's atomic steps left behind in a crash before walking (at start-up
   * and after a failed pass): what it puts back is then read like any file changed outside.
   */
  sweep?: boolean;
  /** how imports are cut into slices (a seam for tests stopping a pass between two) */
  slices?: SliceOptions;
  /** how long the pass reads files changed outside before it writes (ms) */
  readHoldMs?: number;
}

/**
 * A hidden file the mirror keeps in its root. Records describe one particular folder: when the folder in
 * place lacks this file (deleted, moved away, replaced), the records are about some other tree and are
 * dropped, so the pass rewrites the notes instead of reading the absence of every file as deletions.
 * The same file, asked for in upper case, tells whether the disk folds case.
 */
export const mirrorMarkerName = ".tolvar-mirror";
const markerText = "Dossier miroir de Tolvar Notes : ce fichier le signale, ne le supprimez pas.\n";

/** One pass: brings the workspace and the mirror folder into agreement in both directions. */
export async function runMirrorPass(deps: MirrorPassDeps): Promise<MirrorPassReport> {
  const { store, state, storage, memo } = deps;
  const listings = new Listings(deps.fs);
  const fs = forgettingListings(deps.fs, listings);
  const { files, dirs } = state;
  const root = mirrorRootName;
  const report = emptyReport();

  // Unsaved from here until this pass saves: a pass that fails halfway leaves changes the next one must store.
  const unchangedSince = state.recordsSaved === true ? snapshotRecords(files, dirs) : null;
  state.recordsSaved = false;

  await fs.mkdir(root, { recursive: true }).catch(() => undefined);
  if (deps.sweep) {
    // A host that can't sweep (yet) is no reason to stop: the leftovers just stay hidden for now.
    try {
      report.leftovers = await fs.sweepLeftovers(root);
    } catch (failed) {
      report.leftovers = { failed };
    }
  }

  // Is the folder in place the one the records describe? (A failed test fails the pass: no conclusions.)
  const markerPath = `${root}/${mirrorMarkerName}`;
  if (!(await fs.exists(markerPath))) {
    report.rootNew = true;
    if (files.size > 0 || dirs.size > 0) {
      files.clear();
      dirs.clear();
      report.recordsReset = true;
      // Stored before the marker exists, so a later session can never pair old records with this folder.
      if (!saveMirrorRecords(storage, files, dirs) || (storage.flush && !(await storage.flush()))) {
        throw new Error("records could not be reset");
      }
    }
    await fs.writeTextFile(markerPath, markerText);
    state.foldCase = null;
  }
  if (state.foldCase === null) {
    try {
      state.foldCase = await fs.exists(`${root}/${mirrorMarkerName.toUpperCase()}`);
    } catch {
      // unknown: fold for this pass (two names then share one file rather than overwrite each other)
    }
  }
  const fold = state.foldCase ?? true;
  const key = (path: string) => pathKey(path, fold);

  // First walk: note files and directories.
  listings.forget();
  const scan = await walkMirrorTree(fs, root, key, true, listings, deps.slices?.pause);
  const opaque = [...scan.opaque];
  const ctx: PassContext = {
    fs,
    listings,
    store,
    files,
    dirs,
    root,
    key,
    covered: (k) => opaque.length > 0 && isCovered(k, opaque),
    contentHash: deps.hash ?? defaultContentHash,
    hashText: deps.hash ? async (text) => deps.hash!(text) : (text) => contentHashInSlices(text, { pause: deps.slices?.pause }),
    memo,
    now: deps.now ?? (() => new Date()),
    report,
    slices: deps.slices,
    readHoldMs: deps.readHoldMs,
    saveRecords: (entries) => void journalFileRecords(storage, entries),
  };

  if (store.noteEverHeld) {
    for (const k of recordsOfUnheldNotes(files, store.noteEverHeld)) files.delete(k);
  }

  // Live notes by path key; reused from the memo while no note record or folder changed.
  const indexLive = async () => keepOwnFiles(preferRecordedHolders(await buildLiveIndex(store, key, fold, memo), files, key), files, scan.files);
  const live = await indexLive();

  const { known, changed } = await applyDiskToWorkspace(ctx, scan.files, live.index);

  // Workspace to disk. The hashes are taken first, over several tasks (the memo keeps only current ones);
  // the notes are then taken afresh, unless nothing could have changed them since they were
  // indexed: the memo tells, else no await and no change of the pass's own.
  await hashNotesAhead(ctx, [...live.index.values()].map(({ note }) => note.id));
  const liveNow = memo || changed ? await indexLive() : live;
  const liveKeys = new Set(liveNow.index.keys());
  for (const { note, path, holder } of liveNow.shared) {
    report.notesWithoutFile.push({ id: note.id, title: note.title, path, reason: "shared", error: holder.title });
  }
  const noteHash = (id: string) => {
    let h = memo?.hashes.get(id);
    if (h === undefined) {
      // Text and hash are taken together, with no await between: the memo's entry is the hash of this text.
      h = ctx.contentHash(store.getNoteContent(id));
      memo?.hashes.set(id, h);
    }
    return h;
  };
  const writes = planWrites(liveNow.index, scan.files, files, known, ctx.covered, noteHash);
  if (writes.length > 0) {
    const notesById = new Map([...liveNow.index.values()].map(({ note }) => [note.id, note]));
    await applyWrites(ctx, writes, notesById);
  }

  await writeAttachments(ctx, scan.dirs);
  await removeStaleFiles(ctx, liveKeys, scan.files, known);

  // Second walk, directories only; it lists again only what the pass may have changed since the first.
  const dirScan: WalkResult = await walkMirrorTree(fs, root, key, false, listings, deps.slices?.pause);
  opaque.push(...dirScan.opaque);
  await applyTree(ctx, dirScan.dirs, liveKeys);

  // A quiet pass changes no record: writing the same JSON again would only cost time on every pass.
  state.recordsSaved =
    (unchangedSince !== null && unchangedSince(files, dirs)) ||
    (await saveMirrorRecordsInSlices(storage, files, dirs, deps.slices?.pause));
  return report;
}

/**
 * Answers a test of whether the records still equal the ones given now. File records are never changed in
 * place (a new object replaces one), so comparing the objects themselves is enough.
 */
function snapshotRecords(
  files: Map<string, MirrorFileRecord>,
  dirs: Map<string, string>,
): (files: Map<string, MirrorFileRecord>, dirs: Map<string, string>) => boolean {
  const filesThen = new Map(files);
  const dirsThen = new Map(dirs);
  const same = <V>(now: Map<string, V>, then: Map<string, V>) => {
    if (now.size !== then.size) return false;
    for (const [k, v] of now) if (then.get(k) !== v) return false;
    return true;
  };
  return (filesNow, dirsNow) => same(filesNow, filesThen) && same(dirsNow, dirsThen);
}
