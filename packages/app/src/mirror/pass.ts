import { FolderChains } from "./folderChain";
import type { MirrorFs } from "./fsApi";
import {
  contentHash as defaultContentHash,
  isNoteFileName,
  mirrorFolderPath,
  mirrorNotePath,
  mirrorRootName,
  pathKey,
  titleFromFileName,
} from "./naming";
import type { LiveIndex, MirrorMemo, SharedNames } from "./passMemo";
import {
  decideRead,
  planDiskToWorkspace,
  planFoldersWithoutDir,
  planOrphanDirs,
  planStale,
  planWrites,
  recordsBelow,
  type FolderEntry,
  type WriteAction,
} from "./plan";
import { saveMirrorRecords, type KeyValueStorage, type MirrorFileRecord } from "./records";
import type { MirrorNote, MirrorStore } from "./storeApi";
import { isCovered, listedStat, Listings, walkMirrorTree, type ScannedFile, type WalkResult } from "./walk";

/** What the mirror remembers between passes. */
export interface MirrorState {
  files: Map<string, MirrorFileRecord>;
  dirs: Map<string, string>;
  /** whether the mirror folder's file system folds case in names; null until probed */
  foldCase: boolean | null;
  /**
   * True when local storage holds exactly `files` and `dirs`, so a pass that changed neither need not
   * write them again. Whoever changes the records outside a pass clears it.
   */
  recordsSaved?: boolean;
}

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
}

/** What one pass changed, for logs, tests and benchmarks. */
export interface MirrorPassReport {
  /** the root lacked its marker: a new or replaced folder */
  rootNew: boolean;
  recordsReset: boolean;
  notesCreated: number;
  notesReplaced: number;
  /** the application's text of a note changed on both sides went to its version history */
  appVersionsInHistory: number;
  /** ... or, the history failing, to a note of its own */
  appVersionsKept: number;
  notesArchived: number;
  filesWritten: number;
  filesRemoved: number;
  editsKeptAsNotes: number;
  attachmentsWritten: number;
  dirsRemoved: number;
  foldersCreated: number;
  foldersDeleted: number;
  dirsCreated: number;
  /** live notes the pass could not give a file: a name another note holds, or a write that failed */
  notesWithoutFile: { id: string; title: string; path: string; reason: "shared" | "failed"; error?: string }[];
  /** note files left unread: not UTF-8 text, or unreadable */
  filesSkipped: { path: string; error: string }[];
  /** attachments whose stored data does not decode */
  attachmentsSkipped: string[];
  /** files and removals left alone because another program changed the file meanwhile (read next pass) */
  changedMeanwhile: number;
}

/**
 * A hidden file the mirror keeps in its root. Records describe one particular folder: when the folder in
 * place lacks this file (deleted, moved away, replaced), the records are about some other tree and are
 * dropped, so the pass rewrites the notes instead of reading the absence of every file as deletions.
 * The same file, asked for in upper case, tells whether the disk folds case.
 */
export const mirrorMarkerName = ".tolvar-mirror";
const markerText = "Dossier miroir de Tolvar Notes : ce fichier le signale, ne le supprimez pas.\n";

const assetsDirName = "assets";

function parentPath(path: string): string {
  return path.slice(0, path.lastIndexOf("/"));
}

function baseName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

/** The on-disk directory names between the root and a file. */
function dirSegments(filePath: string): string[] {
  return parentPath(filePath).split("/").slice(1);
}

/** The note that holds a shared file: the oldest, so the choice is the same on every pass and device. */
function holdsBefore(a: MirrorNote, b: MirrorNote): boolean {
  return a.createdAt !== b.createdAt ? a.createdAt < b.createdAt : a.id < b.id;
}

function pad(n: number): string {
  return String(n).padStart(2, "0");
}

/** Title of the note that keeps the application's text when a file's edit replaced it. */
export function appVersionTitle(title: string, at: Date): string {
  const stamp = `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())} ${pad(at.getHours())}h${pad(at.getMinutes())}`;
  return `${title} (version de l'application du ${stamp})`;
}

/** How often a conflict's text may change under the history's write before it is kept as a note instead. */
const keepAttempts = 3;

/**
 * Keeps the application's text of a note the file is about to replace: in the note's version history,
 * else (no history, or it failed) as a note of its own beside it. Writing to the history takes a moment in
 * which the note may still be edited; whatever it holds then is kept too. Answers "history" when the history
 * holds the last text, "note" when it went to a note.
 */
async function keepAppText(store: MirrorStore, note: MirrorNote, current: string, now: () => Date): Promise<"history" | "note"> {
  let text = current;
  if (store.keepVersion) {
    for (let attempt = 0; attempt < keepAttempts; attempt++) {
      let kept = false;
      try {
        kept = await store.keepVersion(note.id, text);
      } catch {
        // a failing history is no history: the text goes to a note below
      }
      if (!kept) break;
      const after = store.getNoteContent(note.id);
      if (after === text || after.trim() === "") return "history";
      text = after;
    }
  }
  store.createNote({ title: appVersionTitle(note.title, now()), content: text, folderId: note.folderId ?? null });
  return "note";
}

/** Attachment names come from replicated data: only plain names may become paths. */
function isSafeAttachmentName(name: unknown): name is string {
  return typeof name === "string" && name !== "" && name !== "." && name !== ".." && !/[\\/\0]/.test(name);
}

function decodeBase64(data: unknown): Uint8Array {
  if (typeof data !== "string") throw new TypeError("attachment data is not text");
  const bin = atob(data);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return bytes;
}

const readsAhead = 16;

/**
 * Reads the given files, in that order, a few ahead of the caller: through the host every read is a round
 * trip, and a folder of new notes would otherwise wait for them one by one. A failed read answers no text.
 */
function readAhead(fs: MirrorFs, paths: string[]): (path: string) => Promise<{ text: string } | { failed: unknown }> {
  const pending = new Map<string, Promise<{ text: string } | { failed: unknown }>>();
  let next = 0;
  const pump = () => {
    while (next < paths.length && pending.size < readsAhead) {
      const path = paths[next++];
      pending.set(
        path,
        fs.readTextFile(path).then(
          (text) => ({ text }),
          (failed: unknown) => ({ failed }),
        ),
      );
    }
  };
  return async (path) => {
    pump();
    const got = pending.get(path);
    if (!got) return fs.readTextFile(path).then((text) => ({ text }), (failed: unknown) => ({ failed }));
    const result = await got;
    pending.delete(path);
    pump();
    return result;
  };
}

/** The disk as the pass uses it: a call that may change a path makes the listings around it stale. */
function forgettingListings(fs: MirrorFs, listings: Listings): MirrorFs {
  const changing =
    <A extends [string, ...unknown[]], R>(call: (...args: A) => Promise<R>) =>
    (...args: A): Promise<R> => {
      listings.forget(args[0]);
      return call(...args);
    };
  return {
    exists: (path) => fs.exists(path),
    readDir: (path) => fs.readDir(path),
    stat: (path) => fs.stat(path),
    readTextFile: (path) => fs.readTextFile(path),
    watch: (path, cb, options) => fs.watch(path, cb, options),
    mkdir: changing((path: string, options?: { recursive?: boolean }) => fs.mkdir(path, options)),
    writeTextFile: changing((path: string, text: string) => fs.writeTextFile(path, text)),
    writeTextFiles: (files) => {
      for (const f of files) listings.forget(f.path);
      return fs.writeTextFiles(files);
    },
    writeFile: changing((path: string, bytes: Uint8Array) => fs.writeFile(path, bytes)),
    removeIfUnchanged: changing((path: string, expected: { size: number; mtime: number }) => fs.removeIfUnchanged(path, expected)),
    remove: changing((path: string, options?: { recursive?: boolean }) => fs.remove(path, options)),
  };
}

/** Note files per host call, and calls under way at once: a first export is a stream of writes. */
const writesPerBatch = 64;
const batchBytes = 4 << 20;
const batchesInFlight = 3;

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/**
 * Writes the planned notes, a batch of files per host call and a few calls under way, each guarded as
 * planned. A note's text is taken when its batch leaves, with its hash; the record takes the written
 * file's own size and time from the answer.
 */
async function applyWrites(
  fs: MirrorFs,
  store: MirrorStore,
  actions: WriteAction[],
  files: Map<string, MirrorFileRecord>,
  contentHash: (text: string) => string,
  memo: MirrorMemo | undefined,
  report: MirrorPassReport,
  notes: Map<string, MirrorNote>,
): Promise<void> {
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
      const text = store.getNoteContent(action.noteId);
      // The memo still holding the planned hash says the text is the one planned: no second hashing.
      const hash = memo?.hashes.get(action.noteId) === action.hash ? action.hash : contentHash(text);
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
    batch.forEach(({ action, hash }, i) => {
      const r = results[i] ?? { status: "failed", error: "no answer" };
      if (r.status === "written") {
        files.set(action.key, { h: hash, m: r.mtime ?? 0, s: r.size });
        report.filesWritten++;
      } else if (r.status === "failed") {
        // the record stays: the next pass tries again
        const note = notes.get(action.noteId);
        report.notesWithoutFile.push({ id: action.noteId, title: note?.title ?? "", path: action.path, reason: "failed", error: r.error });
      } else {
        // Another program made or changed the file after the walk: it is read next pass, nothing is overwritten.
        report.changedMeanwhile++;
      }
    });
  };
  const lane = async () => {
    while (next < actions.length) await sendBatch();
  };
  await Promise.all(Array.from({ length: batchesInFlight }, lane));
}

/** One pass: brings the workspace and the mirror folder into agreement in both directions. */
export async function runMirrorPass(deps: MirrorPassDeps): Promise<MirrorPassReport> {
  const { store, state, storage, memo } = deps;
  const contentHash = deps.hash ?? defaultContentHash;
  const listings = new Listings(deps.fs);
  const fs = forgettingListings(deps.fs, listings);
  const now = deps.now ?? (() => new Date());
  const { files, dirs } = state;
  const root = mirrorRootName;
  const report: MirrorPassReport = {
    rootNew: false,
    recordsReset: false,
    notesCreated: 0,
    notesReplaced: 0,
    appVersionsInHistory: 0,
    appVersionsKept: 0,
    notesArchived: 0,
    filesWritten: 0,
    filesRemoved: 0,
    editsKeptAsNotes: 0,
    attachmentsWritten: 0,
    dirsRemoved: 0,
    foldersCreated: 0,
    foldersDeleted: 0,
    dirsCreated: 0,
    notesWithoutFile: [],
    filesSkipped: [],
    attachmentsSkipped: [],
    changedMeanwhile: 0,
  };

  // Unsaved from here until this pass saves: a pass that fails halfway leaves changes the next one must store.
  const unchangedSince = state.recordsSaved === true ? snapshotRecords(files, dirs) : null;
  state.recordsSaved = false;

  await fs.mkdir(root, { recursive: true }).catch(() => undefined);

  // Is the folder in place the one the records describe? (A failed test fails the pass: no conclusions.)
  const markerPath = `${root}/${mirrorMarkerName}`;
  if (!(await fs.exists(markerPath))) {
    report.rootNew = true;
    if (files.size > 0 || dirs.size > 0) {
      files.clear();
      dirs.clear();
      report.recordsReset = true;
      // Stored before the marker exists, so a later session can never pair old records with this folder.
      if (!saveMirrorRecords(storage, files, dirs)) throw new Error("records could not be reset");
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

  // 1. First walk: note files and directories.
  listings.forget();
  const scan = await walkMirrorTree(fs, root, key, true, listings);
  const opaque = [...scan.opaque];
  const covered = (k: string) => opaque.length > 0 && isCovered(k, opaque);

  // 2. Live notes by path key.
  let crumbs = new Map<string | null, string[]>();
  const crumb = (id: string | null) => {
    let c = crumbs.get(id);
    if (!c) crumbs.set(id, (c = store.folderBreadcrumb(id)));
    return c;
  };
  let shared: SharedNames = [];
  const indexLive = (): LiveIndex => {
    // Reused while no note record or folder changed since it was built (the memo's observers say so).
    if (memo?.index && memo.index.version === memo.recordsVersion && memo.index.fold === fold) {
      shared = memo.index.shared;
      return memo.index.live;
    }
    const version = memo?.recordsVersion;
    crumbs = new Map(); // folders may have changed since the last index
    const index: LiveIndex = new Map();
    const all: { note: MirrorNote; path: string; k: string }[] = [];
    for (const note of store.listNotes()) {
      if (note.archived) continue;
      const path = mirrorNotePath(note, crumb);
      const k = key(path);
      all.push({ note, path, k });
      const held = index.get(k);
      if (!held || holdsBefore(note, held.note)) index.set(k, { note, path });
    }
    shared = [];
    for (const { note, path, k } of all) {
      const holder = index.get(k)!.note;
      if (holder.id !== note.id) shared.push({ note, path, holder });
    }
    if (memo && version !== undefined) memo.index = { version, fold, live: index, shared };
    return index;
  };
  const live = indexLive();
  /** whether the workspace may differ from `live`: the pass changed it, or awaited (others may have) */
  let liveStale = false;

  // 3. Disk to workspace.
  const diskPlan = planDiskToWorkspace(scan.files, files, live, covered);
  /** keys whose file on disk is known to match its record right now */
  const known = new Set<string>(diskPlan.unchanged);
  const imports: { file: ScannedFile; text: string }[] = [];
  // Which files this step reads is known from the plan, so reads run a few ahead.
  const read = readAhead(fs, diskPlan.reads.map((r) => r.file.path));
  for (const { key: k, file, note } of diskPlan.reads) {
    liveStale = true;
    const got = await read(file.path);
    if (!("text" in got)) {
      report.filesSkipped.push({ path: file.path, error: errorText(got.failed) });
      continue; // unreadable (or not UTF-8): left alone this pass
    }
    const text = got.text;
    const h = contentHash(text);
    const rec = files.get(k);
    if (note) {
      const current = store.getNoteContent(note.id);
      const outcome = decideRead(text, h, rec, current, contentHash);
      if (outcome === "replace-keeping-app-text") {
        // Both sides changed since the last pass: the file wins, the application's text is kept first.
        if ((await keepAppText(store, note, current, now)) === "history") report.appVersionsInHistory++;
        else report.appVersionsKept++;
      }
      if (outcome !== "same") {
        store.setNoteContent(note.id, text);
        report.notesReplaced++;
      }
    } else {
      // New files become notes together after the walk's reads: one transaction, not one per file.
      imports.push({ file, text });
    }
    files.set(k, { h, m: file.m, s: file.s });
    known.add(k);
  }
  const importFiles = (list: { file: ScannedFile; text: string }[]) => {
    const chains = new FolderChains(store, key);
    const importAll = () => {
      for (const { file, text } of list) {
        const folderId = chains.ensure(dirSegments(file.path));
        store.createNote({ title: titleFromFileName(baseName(file.path)), content: text, folderId });
      }
    };
    if (store.transact) store.transact(importAll);
    else importAll();
  };
  if (imports.length > 0) {
    importFiles(imports);
    report.notesCreated += imports.length;
    liveStale = true;
  }

  // 4. Notes whose recorded file is gone were deleted outside.
  for (const { key: k, note } of diskPlan.archives) {
    store.updateNote(note.id, { archived: true });
    files.delete(k);
    report.notesArchived++;
    liveStale = true;
  }

  // 5. Workspace to disk.
  // Taken afresh, unless nothing could have changed the notes since they were indexed: the memo tells,
  // else no await and no change of the pass's own.
  const liveNow = memo ? indexLive() : liveStale ? indexLive() : live;
  const liveKeys = new Set(liveNow.keys());
  for (const { note, path, holder } of shared) {
    report.notesWithoutFile.push({ id: note.id, title: note.title, path, reason: "shared", error: holder.title });
  }
  const noteHash = (id: string) => {
    let h = memo?.hashes.get(id);
    if (h === undefined) {
      // Text and hash are taken together, with no await between: the memo's entry is the hash of this text.
      h = contentHash(store.getNoteContent(id));
      memo?.hashes.set(id, h);
    }
    return h;
  };
  const writes = planWrites(liveNow, scan.files, files, known, covered, noteHash);
  if (writes.length > 0) {
    const notesById = new Map([...liveNow.values()].map(({ note }) => [note.id, note]));
    await applyWrites(fs, store, writes, files, contentHash, memo, report, notesById);
  }

  // 6. Attachments, written once under assets/.
  const assetsPath = `${root}/${assetsDirName}`;
  if (!covered(key(assetsPath))) {
    try {
      const attachments = store.listAttachments();
      if (attachments.length > 0) {
        // A directory the walk found needs no mkdir, and the names its listing holds need no test: both
        // would only confirm what the pass already knows (and a mkdir would make the second walk list again).
        const found = scan.dirs.get(key(assetsPath));
        if (found === undefined) await fs.mkdir(assetsPath, { recursive: true }).catch(() => undefined);
        const listed = new Set((found !== undefined ? await listings.known(found) : null)?.map((e) => e.name));
        for (const a of attachments) {
          if (!isSafeAttachmentName(a.name)) continue;
          const p = `${assetsPath}/${a.name}`;
          if (listed.has(a.name) || (await fs.exists(p).catch(() => false))) continue;
          let bytes: Uint8Array;
          try {
            bytes = decodeBase64(a.data);
          } catch {
            // Its data came broken from another device: only this one is left out.
            report.attachmentsSkipped.push(a.name);
            continue;
          }
          await fs.writeFile(p, bytes).then(
            () => report.attachmentsWritten++,
            () => undefined,
          );
        }
      }
    } catch {
      // the attachments can't be listed: the next pass tries again
    }
  }

  // 7. Stale files: recorded, but no live note maps there any more.
  const stale = planStale(files, liveKeys, scan.files, known, covered);
  for (const k of stale.drop) files.delete(k);
  for (const { key: k, file, record, verify } of stale.remove) {
    if (verify) {
      let text: string;
      try {
        text = await fs.readTextFile(file.path);
      } catch {
        continue; // never deleted unread; tried again next pass
      }
      const h = contentHash(text);
      if (h !== record.h) {
        // Edited outside while its note was retitled, moved or archived here: the edit becomes a note.
        importFiles([{ file, text }]);
        files.set(k, { h, m: file.m, s: file.s });
        report.editsKeptAsNotes++;
        continue;
      }
    }
    let outcome: "removed" | "changed" | "absent";
    try {
      // The very file the walk saw, checked by the host as it removes it.
      outcome = await fs.removeIfUnchanged(file.path, { size: file.s, mtime: file.m });
    } catch {
      files.delete(k); // the file stays and comes back as a new note next pass
      continue;
    }
    if (outcome === "changed") {
      // Saved by another program since the walk: kept, and read next pass like any changed file.
      report.changedMeanwhile++;
      continue;
    }
    if (outcome === "removed") report.filesRemoved++;
    files.delete(k);
  }

  // 8. Second walk, directories only.
  // Lists again only when the pass may have changed the disk since the first walk.
  const dirScan: WalkResult = await walkMirrorTree(fs, root, key, false, listings);
  opaque.push(...dirScan.opaque);
  const foundDirs = dirScan.dirs;

  // 9. Folders by directory key.
  crumbs = new Map();
  const folderIndex: [string, FolderEntry][] = [];
  const folderKeys = new Set<string>();
  for (const folder of store.listFolders()) {
    const path = mirrorFolderPath(folder, crumb);
    const k = key(path);
    folderIndex.push([k, { folder, path }]);
    folderKeys.add(k);
  }

  // 10. Directories without a folder.
  const orphans = planOrphanDirs(foundDirs, folderKeys, new Set(dirs.keys()), root, key, covered);
  for (const [k, path] of orphans.remove) {
    // Its folder was removed or retitled here: take away what the mirror wrote, keep everything else.
    if (await removeMirroredTree(fs, path, key, files, liveKeys, report)) report.dirsRemoved++;
    for (const dk of recordsBelow(dirs.keys(), k)) dirs.delete(dk);
    for (const fk of [...files.keys()]) if (fk.startsWith(k + "/") && !liveKeys.has(fk)) files.delete(fk);
  }
  if (orphans.adopt.length > 0) {
    const chains = new FolderChains(store, key);
    for (const [, path] of orphans.adopt) {
      const segments = path.split("/").slice(1);
      chains.ensure(segments);
      report.foldersCreated++;
      for (let i = 1; i <= segments.length; i++) {
        const p = [root, ...segments.slice(0, i)].join("/");
        dirs.set(key(p), p);
      }
    }
  }

  // 11. Folders without a directory.
  const orphanFolders = planFoldersWithoutDir(folderIndex, foundDirs, new Set(dirs.keys()), covered);
  for (const [k, { folder }] of orphanFolders.deleteFolders) {
    store.deleteFolderKeepContent(folder.id);
    dirs.delete(k);
    report.foldersDeleted++;
  }
  for (const [k, { path }] of orphanFolders.makeDirs) {
    try {
      await fs.mkdir(path, { recursive: true });
      dirs.set(k, path);
      report.dirsCreated++;
    } catch {
      // tried again next pass
    }
  }

  // 12. Directory records follow the folders that now have a directory.
  crumbs = new Map();
  const folderKeysNow = new Set<string>();
  for (const folder of store.listFolders()) {
    const k = key(mirrorFolderPath(folder, crumb));
    folderKeysNow.add(k);
    const found = foundDirs.get(k);
    if (found !== undefined) dirs.set(k, found);
  }
  for (const dk of [...dirs.keys()]) {
    if (!foundDirs.has(dk) && !folderKeysNow.has(dk) && !covered(dk)) dirs.delete(dk);
  }

  // A quiet pass changes no record: writing the same JSON again would only cost time on every pass.
  state.recordsSaved =
    (unchangedSince !== null && unchangedSince(files, dirs)) || saveMirrorRecords(storage, files, dirs);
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

/**
 * Removes a directory that no longer mirrors a folder, but only what the mirror itself put there and
 * nobody changed since: note files whose record still matches them. Anything else (the user's other
 * files, links, edited or unknown notes) stays, and so do the directories holding it. Answers whether the
 * directory is gone.
 */
async function removeMirroredTree(
  fs: MirrorFs,
  dir: string,
  key: (path: string) => string,
  files: Map<string, MirrorFileRecord>,
  liveKeys: Set<string>,
  report: MirrorPassReport,
): Promise<boolean> {
  let entries;
  try {
    entries = await fs.readDir(dir);
  } catch {
    return false;
  }
  let keep = false;
  for (const entry of entries) {
    const path = `${dir}/${entry.name}`;
    if (entry.isSymlink) {
      keep = true;
    } else if (entry.isDirectory) {
      if (!(await removeMirroredTree(fs, path, key, files, liveKeys, report))) keep = true;
    } else if (entry.isFile && isNoteFileName(entry.name)) {
      const k = key(path);
      const rec = files.get(k);
      const listed = listedStat(entry);
      // Ours only while it is the file last written or read; the host checks that again as it removes it.
      const ours = rec !== undefined && rec.s >= 0 && !liveKeys.has(k) && (listed === null || (listed.m === rec.m && listed.s === rec.s));
      let removed = false;
      if (ours) {
        try {
          const outcome = await fs.removeIfUnchanged(path, { size: rec.s, mtime: rec.m });
          removed = outcome !== "changed";
          if (outcome === "changed") report.changedMeanwhile++;
        } catch {
          // kept
        }
      }
      if (!removed) keep = true;
    } else {
      keep = true;
    }
  }
  if (keep) return false;
  try {
    await fs.remove(dir, { recursive: false });
    return true;
  } catch {
    return false;
  }
}
