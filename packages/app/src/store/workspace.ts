import * as Y from "yjs";
import { Observable } from "lib0/observable";
import { askDatabaseExists, whenNotesKnown, type NotesKnown } from "./notesKnown";
import { WorkspacePersistence, type PersistenceState } from "./persistence";

/** The name of the workspace's database in the page's IndexedDB. */
export const workspaceDbName = "tolvar-notes-workspace";

/**
 * What the page asks of the workspace's local storage: its loaded state and failure, its writes, and the
 * recovery of a damaged store. The IndexedDB persistence is one; a workspace without a database has one
 * that is settled from the start.
 */
export interface WorkspaceStorage {
  readonly synced: boolean;
  readonly state: PersistenceState;
  readonly failure: string | null;
  /** How many stored records the first load read; null while loading, or when the database never opened. */
  readonly recordsAtLoad: number | null;
  readonly whenSynced: Promise<WorkspaceStorage>;
  readonly writing: boolean;
  on(name: string, f: (...args: never[]) => void): void;
  once(name: string, f: (...args: never[]) => void): void;
  off(name: string, f: (...args: never[]) => void): void;
  emit(name: string, args: unknown[]): void;
  holdApply(until: Promise<void>): void;
  flush(): Promise<void>;
  retryFirstOpen(): Promise<boolean>;
  replaceDamaged<T>(setAside: () => Promise<T>): Promise<T>;
  destroy(): Promise<void>;
}

/**
 * The storage of a workspace kept in memory only: never writing, never failing, loaded at once or once
 * `loaded` settles (a stand-in for a database that takes its time).
 */
export class MemoryStorage extends Observable<string> implements WorkspaceStorage {
  synced = false;
  state: PersistenceState = "loading";
  readonly failure = null;
  readonly recordsAtLoad = 0;
  readonly writing = false;
  readonly whenSynced: Promise<WorkspaceStorage>;
  constructor(loaded: Promise<unknown> = Promise.resolve()) {
    super();
    const settle = () => {
      this.synced = true;
      this.state = "ready";
      this.emit("synced", [this]);
      this.emit("status", []);
      return this;
    };
    this.whenSynced = loaded.then(settle, settle);
  }
  holdApply(): void {}
  async flush(): Promise<void> {}
  async retryFirstOpen(): Promise<boolean> {
    return true;
  }
  replaceDamaged<T>(setAside: () => Promise<T>): Promise<T> {
    return setAside();
  }
  async destroy(): Promise<void> {}
}

/**
 * One workspace: the replicated document holding everything the user writes, its record maps, its local
 * storage and what is known about its notes. Records are nested maps; each note's Markdown is a Y.Text in
 * "contents" under the note id.
 */
export interface Workspace {
  readonly doc: Y.Doc;
  readonly notes: Y.Map<Y.Map<unknown>>;
  readonly folders: Y.Map<Y.Map<unknown>>;
  readonly contents: Y.Map<Y.Text>;
  readonly attachments: Y.Map<Y.Map<unknown>>;
  /** Kanban boards and Gantt timelines, by board id. */
  readonly boards: Y.Map<Y.Map<unknown>>;
  readonly persistence: WorkspaceStorage;
  /** Whether the database existed before this workspace opened it (null: the browser cannot tell). */
  readonly existedBefore: Promise<boolean | null>;
  /**
   * Resolves once what the workspace holds is known: its stored notes are loaded, or no workspace was ever
   * stored here (a first start), which is known well before its new database is ready.
   */
  readonly notesKnown: Promise<NotesKnown>;
}

export interface WorkspaceOptions {
  /** The document; a new one when not given. */
  doc?: Y.Doc;
  /**
   * The IndexedDB database it is stored in, opened at once; or a storage of the caller's (a test's fake);
   * kept in memory only when not given.
   */
  database?: string | WorkspaceStorage | null;
  /** The `indexedDB` asked whether the database existed; the page's own when not given. */
  factory?: IDBFactory;
}

/** Makes a workspace over `doc`, stored in `database` when one is named (its loading starts at once). */
export function createWorkspace({ doc = new Y.Doc(), database = null, factory }: WorkspaceOptions = {}): Workspace {
  const maps = {
    doc,
    notes: doc.getMap<Y.Map<unknown>>("notes"),
    folders: doc.getMap<Y.Map<unknown>>("folders"),
    contents: doc.getMap<Y.Text>("contents"),
    attachments: doc.getMap<Y.Map<unknown>>("attachments"),
    boards: doc.getMap<Y.Map<unknown>>("boards"),
  };
  if (typeof database !== "string") {
    const persistence = database ?? new MemoryStorage();
    return { ...maps, persistence, existedBefore: Promise.resolve(null), notesKnown: persistence.whenSynced.then(() => "loaded") };
  }
  // Asked before the persistence opens the database, which creates it when missing.
  const existedBefore = askDatabaseExists(database, factory ?? (typeof indexedDB === "undefined" ? undefined : indexedDB));
  const persistence = new WorkspacePersistence(database, doc);
  return { ...maps, persistence, existedBefore, notesKnown: whenNotesKnown(existedBefore, persistence.whenSynced) };
}
