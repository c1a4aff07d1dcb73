import { contentsMap, foldersMap, notesMap } from "../../store";
import { contentHash } from "../naming";
import { runMirrorPass, type MirrorPassDeps, type MirrorState } from "../pass";
import { createMirrorMemo, followWorkspace } from "../passMemo";
import type { MirrorStore } from "../storeApi";
import { MemoryFs, type MemoryFsOptions } from "./memoryFs";
import { freshWorkspace } from "./workspace";

export function mapStorage() {
  const map = new Map<string, string>();
  return { map, getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v) };
}

/** The previous harness's observers: the workspace document is one for the whole test file. */
let stopFollowing: (() => void) | undefined;

/**
 * A workspace, an in-memory disk and the mirror's state, wired for passes. The version history is a list in
 * memory (`versions`) unless the test gives its own (`{ keepVersion: undefined }`: none at all).
 */
export function mirrorHarness(options: MemoryFsOptions = {}, history?: Pick<MirrorStore, "keepVersion" | "keepVersions">) {
  const fs = new MemoryFs(options);
  const versions: { noteId: string; text: string }[] = [];
  /** how many times the history was written to */
  const historyWrites = { count: 0 };
  const inMemory: Pick<MirrorStore, "keepVersion" | "keepVersions"> = {
    keepVersion: async (noteId, text) => (historyWrites.count++, versions.push({ noteId, text }), true),
    keepVersions: async (entries) => (historyWrites.count++, versions.push(...entries), entries.map(() => true)),
  };
  const store: ReturnType<typeof freshWorkspace> = { ...freshWorkspace(), ...(history ?? inMemory) };
  const storage = mapStorage();
  const state: MirrorState = { files: new Map(), dirs: new Map(), foldCase: null };
  // Passes keep their memo as the app's do, so every scenario also checks that it changes no result.
  const memo = createMirrorMemo();
  stopFollowing?.();
  stopFollowing = followWorkspace(memo, { contentsMap, notesMap, foldersMap });
  /** texts hashed so far, by every pass of this harness */
  const hashing = { count: 0 };
  const hash = (text: string) => {
    hashing.count++;
    return contentHash(text);
  };
  /** `hash: undefined` hashes as the app does, unseen by `hashing` */
  const pass = (extra: Pick<MirrorPassDeps, "sweep" | "slices" | "hash" | "readHoldMs"> = {}) =>
    runMirrorPass({ fs, store, state, storage, memo, hash, now: () => new Date(2026, 0, 2, 3, 4), ...extra });
  const note = (title: string) => {
    const found = store.listNotes().filter((n) => n.title === title);
    if (found.length !== 1) throw new Error(`${found.length} notes titled ${title}`);
    return { ...found[0], text: store.getNoteContent(found[0].id) };
  };
  const liveTitles = () => store.listNotes().filter((n) => !n.archived).map((n) => n.title).sort();
  const folderPaths = () =>
    store
      .listFolders()
      .map((f) => [...store.folderBreadcrumb(f.id)].join("/"))
      .sort();
  return { fs, store, storage, state, memo, hashing, versions, historyWrites, pass, note, liveTitles, folderPaths };
}
