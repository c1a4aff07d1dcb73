/**
 * The Markdown folder mirror: on the desktop, every live note is also a Markdown file under
 * Documents/TolvarNotes, and edits made there by other programs come back. Nothing here runs in a browser.
 */
import { isDesktop } from "../ui/platform";
import * as store from "../store";
import { keepInHistory } from "../history/historyDb";
import { createMirrorController, type MirrorController } from "./controller";
import type { MirrorFs } from "./fsApi";
import { mirrorNoticeBoard } from "./notices";
import { createMirrorMemo, followWorkspace } from "./passMemo";
import type { MirrorStore } from "./storeApi";
import { indexedDbSpill } from "./spillDatabase";
import { createSpillingStorage, type SpillingStorage } from "./spillingStorage";

let controller: MirrorController | null = null;
let recordsStorage: SpillingStorage | null = null;

/** Where the records are kept: local storage, and a database for what its quota refuses (tens of thousands of files). */
export const mirrorSpillDbName = "tolvar-mirror-records";

/** The records' storage, loaded: the controller reads the records once, when it is made. */
function whenStorageReady(): Promise<SpillingStorage> {
  recordsStorage ??= createSpillingStorage(window.localStorage, indexedDbSpill(mirrorSpillDbName));
  const storage = recordsStorage;
  return storage.ready.then(() => storage);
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
    updateNote: store.updateNote,
    createFolder: store.createFolder,
    deleteFolderKeepContent: store.deleteFolderKeepContent,
    folderBreadcrumb: store.folderBreadcrumb,
    listAttachments: store.listAttachments,
    keepVersion: keepInHistory,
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

function mirror(storage: SpillingStorage): MirrorController {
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
    storage,
    memo,
    win: window,
    doc: document,
    onPass: markPass,
    notify: (fresh, holding) => {
      mirrorNoticeBoard.keepOnly(holding);
      mirrorNoticeBoard.add(fresh);
    },
  }));
}

/** Starts the mirror once, at page start-up: observers, focus and visibility, the folder watch, a first pass. */
export function startMarkdownMirror(): void {
  if (!isDesktop) return;
  void whenStorageReady().then((storage) => mirror(storage).start());
}

/** A pass at once (the palette's "Synchroniser le dossier Markdown" command). */
export function syncMirrorNow(): void {
  if (!isDesktop) return;
  void whenStorageReady().then((storage) => mirror(storage).syncNow());
}
