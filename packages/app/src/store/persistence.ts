import * as Y from "yjs";
import * as idb from "lib0/indexeddb";
import { Observable } from "lib0/observable";
import { storeState, PREFERRED_TRIM_SIZE, type IndexeddbPersistence } from "y-indexeddb";

/**
 * Local persistence of a Yjs document in IndexedDB, in y-indexeddb's own database layout (an "updates"
 * store of appended updates, compacted by the library's `storeState`, and a "custom" store).
 *
 * It differs from y-indexeddb's stock class in how it fails: the stock class never resolves `whenSynced`
 * when the database cannot be opened or read, and drops failed writes silently, leaving a gap after which
 * every later update stays unreadable on the next start. Here a failure settles the loaded state at once,
 * is reported through `state`/`failure` so the page can warn that changes are not being saved, and the
 * next write after a failed one stores the whole document state, closing the gap. Loading also costs less
 * (see `load`), and a stored state left in many medium records is merged after loading.
 */

export type PersistenceState = "loading" | "ready" | "failed";

const UNAVAILABLE = "Les modifications ne sont pas enregistrées : le stockage local de cet appareil est indisponible.";
const FULL = "Les modifications ne sont pas enregistrées : l'espace de stockage de cet appareil est plein.";

/** Bytes stored outside the largest record above which loading merges the records. */
const LOOSE_BYTES_LIMIT = 1 << 20;

function isEmpty(doc: Y.Doc): boolean {
  return doc.store.clients.size === 0 && doc.store.pendingStructs === null && doc.store.pendingDs === null;
}

export class WorkspacePersistence extends Observable<string> {
  readonly name: string;
  readonly doc: Y.Doc;
  db: IDBDatabase | null = null;
  /** True once the stored updates were read into the document, or loading failed: the loaded state is settled. */
  synced = false;
  state: PersistenceState = "loading";
  /** French text telling the user why changes are not being saved; null while everything is stored. */
  failure: string | null = null;
  readonly whenSynced: Promise<WorkspacePersistence>;

  // Fields read and written by y-indexeddb's fetchUpdates/storeState.
  _dbref = 0;
  _dbsize = 0;
  _destroyed = false;

  private resolveSynced!: (p: WorkspacePersistence) => void;
  private needsFullWrite = false;
  private listening = false;
  /** The stored records are to be merged at the next rest, whatever their count. */
  private compactDue = false;
  private trimTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly opening: Promise<IDBDatabase | null>;

  constructor(name: string, doc: Y.Doc) {
    super();
    this.name = name;
    this.doc = doc;
    this.whenSynced = new Promise((resolve) => (this.resolveSynced = resolve));
    let open: Promise<IDBDatabase>;
    try {
      open = idb.openDB(name, (db) => idb.createStores(db, [["updates", { autoIncrement: true }], ["custom"]]));
    } catch (e) {
      open = Promise.reject(e);
    }
    this.opening = open.then(
      (db) => {
        if (this._destroyed) {
          db.close();
          return null;
        }
        this.attach(db);
        return db;
      },
      (e) => {
        this.fail(e);
        return null;
      },
    );
    this.opening.then((db) => {
      if (!db) return;
      // Started inside a promise so that a synchronous throw (a database closed meanwhile, a refused read)
      // settles loading as a failure too, instead of leaving whenSynced pending for ever.
      Promise.resolve()
        .then(() => this.load(db))
        .then(
          () => this.settle(),
          (e) => this.fail(e),
        );
    });
    doc.on("destroy", this.destroy);
  }

  /**
   * Reads every stored update into the document in one transaction, as y-indexeddb's fetchUpdates does,
   * and notes how the stored state is laid out to decide whether to compact it.
   */
  private async load(db: IDBDatabase): Promise<void> {
    const [store] = idb.transact(db, ["updates"]);
    const updates = (await idb.getAll(store, idb.createIDBKeyRangeLowerBound(this._dbref, false))) as Uint8Array[];
    if (this._destroyed) return;
    // Whatever the document already holds (written before loading ended) is stored first, as the stock
    // class does; an empty document adds nothing, so page loads do not pile up empty records.
    if (!isEmpty(this.doc)) idb.addAutoKey(store, Y.encodeStateAsUpdate(this.doc) as unknown as ArrayBuffer).catch(() => {});
    // Updates are listened to only once the stored ones are in: a document encodes each transaction as
    // an update for its "update" listeners, and for the loading transaction that is the whole stored
    // state a second time, only to be dropped here as our own. Nothing is missed meanwhile: the state
    // built so far was just written, and the apply and listen() follow synchronously.
    Y.transact(this.doc, () => updates.forEach((update) => Y.applyUpdate(this.doc, update)), this, false);
    this.listen();
    let total = 0;
    let largest = 0;
    for (const update of updates) {
      total += update.byteLength;
      largest = Math.max(largest, update.byteLength);
    }
    this._dbref = ((await idb.getLastKey(store)) as number) + 1;
    this._dbsize = await idb.count(store);
    // Many medium records (imports, pastes) read far slower than one merged record of the same size, and
    // y-indexeddb only merges once the count of records reaches its trim size: merge them soon, at rest.
    if (total - largest >= LOOSE_BYTES_LIMIT) {
      this.compactDue = true;
      this.scheduleTrim();
    }
  }

  private asLibrary(): IndexeddbPersistence {
    return this as unknown as IndexeddbPersistence;
  }

  private attach(db: IDBDatabase): void {
    this.db = db;
    // Aborted transactions (a quota refusal, a failed request) bubble up to the database.
    db.addEventListener("abort", (ev) => this.fail((ev.target as IDBTransaction | null)?.error ?? null));
    db.addEventListener("close", () => this.fail(null));
    db.onversionchange = () => db.close();
  }

  private settle(): void {
    if (this.synced || this._destroyed) return;
    this.synced = true;
    if (this.state === "loading") this.setState("ready", null);
    this.resolveSynced(this);
    this.emit("synced", [this]);
  }

  private listen(): void {
    if (this.listening || this._destroyed) return;
    this.listening = true;
    this.doc.on("update", this.storeUpdate);
  }

  private fail(error: unknown): void {
    if (this._destroyed) return;
    this.needsFullWrite = true;
    // A database that opened but could not be read still takes later writes (the first one in full).
    this.listen();
    const quota = (error as { name?: unknown } | null)?.name === "QuotaExceededError";
    this.setState("failed", quota ? FULL : UNAVAILABLE);
    this.settle();
  }

  private setState(state: PersistenceState, failure: string | null): void {
    if (this.state === state && this.failure === failure) return;
    this.state = state;
    this.failure = failure;
    this.emit("status", [state, failure]);
  }

  private readonly storeUpdate = (update: Uint8Array, origin: unknown): void => {
    const db = this.db;
    if (!db || origin === this || this._destroyed) return;
    const full = this.needsFullWrite;
    try {
      const [store] = idb.transact(db, ["updates"]);
      idb.addAutoKey(store, (full ? Y.encodeStateAsUpdate(this.doc) : update) as unknown as ArrayBuffer).catch(() => {});
      store.transaction.addEventListener("complete", () => {
        if (full && this.needsFullWrite) {
          this.needsFullWrite = false;
          if (this.synced) this.setState("ready", null);
        }
      });
    } catch (e) {
      this.fail(e);
      return;
    }
    if (++this._dbsize >= PREFERRED_TRIM_SIZE || this.compactDue) this.scheduleTrim();
  };

  /** Merges the stored updates into one record 1 s after the last write (y-indexeddb's own storeState). */
  private scheduleTrim(): void {
    if (this.trimTimer !== null) clearTimeout(this.trimTimer);
    this.trimTimer = setTimeout(() => {
      this.trimTimer = null;
      if (!this.db || this._destroyed) return;
      const force = this.compactDue;
      this.compactDue = false;
      Promise.resolve()
        .then(() => storeState(this.asLibrary(), force))
        .catch((e) => this.fail(e));
    }, 1000);
  }

  /** Stops storing updates and closes the database; the stored data stays. */
  readonly destroy = async (): Promise<void> => {
    if (this.trimTimer !== null) clearTimeout(this.trimTimer);
    this.doc.off("update", this.storeUpdate);
    this.doc.off("destroy", this.destroy);
    this._destroyed = true;
    const db = await this.opening;
    db?.close();
  };

  /** Destroys this instance and deletes its database. */
  async clearData(): Promise<void> {
    await this.destroy();
    await idb.deleteDB(this.name);
  }
}
