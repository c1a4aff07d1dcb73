/**
 * The Markdown folder mirror: on the desktop, every live note is also a Markdown file under
 * Documents/TolvarNotes, and edits made there by other programs come back. Nothing here runs in a browser.
 */
import { isDesktop } from "../ui/platform";
import * as store from "../store";
import { keepInHistory, keepManyInHistory } from "../history/historyDb";
import { createMirrorController, type MirrorController } from "./controller";
import type { MirrorFs } from "./fsApi";
import { mirrorNoticeBoard } from "./notices";
import { createMirrorMemo, followWorkspace } from "./passMemo";
import { openRecordStorage, type RecordStorage } from "./recordStorage";
import type { MirrorStore } from "./storeApi";

let controller: MirrorController | null = null;

/** A failure to store the records, told while it lasts (passes keep only their own notices otherwise). */
const recordsNoticeKey = "records";
let recordsFailing = false;
let records: RecordStorage | null = null;

function recordStorage(): RecordStorage {
  return (records ??= openRecordStorage({
    indexedDB: window.indexedDB,
    legacy: window.localStorage,
    onFailure: (text) => {
      recordsFailing = text !== null;
      if (text === null) mirrorNoticeBoard.dismiss(recordsNoticeKey);
      else mirrorNoticeBoard.add([{ key: recordsNoticeKey, text }]);
    },
  }));
}

// The host's file-system module, loaded on demand: its own chunk, fetched on the first pass.
const loadFs = (): Promise<MirrorFs> => import("../bridge/fs");

function workspaceStore(): MirrorStore {
  return {
    listNotes: store.listNoteSnapshots,
    noteIds: () => [...store.notesMap.keys()],
    getNote: store.getNote,
    noteEverHeld: store.noteEverHeld,
    listFolders: store.listFolders,
    getNoteContent: store.getNoteContent,
    setNoteContent: store.setNoteContent,
    createNote: store.createNote,
    createNoteInPieces: (note) => store.createNoteInPieces(note, { origin: store.bulkChangeOrigin }),
    updateNote: store.updateNote,
    createFolder: store.createFolder,
    deleteFolderKeepContent: store.deleteFolderKeepContent,
    folderBreadcrumb: store.folderBreadcrumb,
    listAttachments: store.listAttachments,
    keepVersion: keepInHistory,
    keepVersions: keepManyInHistory,
    transact: (changes) => store.workspaceDoc.transact(changes, store.bulkChangeOrigin),
  };
}

/**
 * Each completed pass shows on the page's performance timeline (the web inspector, benchmarks). Only the
 * latest is kept: the timeline would otherwise grow with every pass for the life of the page.
 */
export const mirrorPassMeasure = "tolvar:mirror-pass";

function markPass(_report: unknown, startedAt: number): void {
  try {
    performance.clearMeasures(mirrorPassMeasure);
    performance.measure(mirrorPassMeasure, { start: startedAt, end: performance.now() });
  } catch {
    // a timeline without user timing: nothing to show
  }
}

function mirror(): MirrorController {
  if (controller) return controller;
  // Whether loading itself went well, judged when it ends (a later failed write doesn't unload anything).
  const loaded = store.workspacePersistence.whenSynced.then((p) => p.state === "ready");
  // Follows the document from before the first pass, for the life of the page: no change escapes it.
  const memo = createMirrorMemo();
  followWorkspace(memo, store);
  return (controller = createMirrorController({
    loadFs,
    store: workspaceStore(),
    whenLoaded: () => loaded,
    observeWorkspace: (onChange) => {
      store.contentsMap.observeDeep(onChange);
      store.notesMap.observeDeep(onChange);
      store.foldersMap.observeDeep(onChange);
    },
    storage: recordStorage(),
    memo,
    win: window,
    doc: document,
    onPass: markPass,
    notify: (fresh, holding) => {
      mirrorNoticeBoard.keepOnly(recordsFailing ? new Set([...holding, recordsNoticeKey]) : holding);
      mirrorNoticeBoard.add(fresh);
    },
  }));
}

/** Starts the mirror once, at page start-up: observers, focus and visibility, the folder watch, a first pass. */
export function startMarkdownMirror(): void {
  if (!isDesktop) return;
  // The records are read before the mirror starts: a pass without them would take every file for new.
  void recordStorage().ready.then(() => mirror().start());
}

/**
 * The longest the window's going waits for the mirror to write the app's last edits (ms): a pass reads
 * for at most a few seconds before it writes.
 */
export const mirrorQuitLimitMs = 5000;

/** Before the window goes: the app's edits written to the folder, or the limit reached. Never rejects. */
export function writeMirrorBeforeQuit(): Promise<void> {
  if (!isDesktop || !controller) return Promise.resolve();
  return controller.writeOutNow(mirrorQuitLimitMs);
}

/** A pass at once (the palette's "Synchroniser le dossier Markdown" command). */
export function syncMirrorNow(): void {
  if (!isDesktop) return;
  void recordStorage().ready.then(() => mirror().syncNow());
}
