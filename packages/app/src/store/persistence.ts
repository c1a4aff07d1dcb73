import * as Y from "yjs";
import * as idb from "lib0/indexeddb";
import { Observable } from "lib0/observable";
import { PREFERRED_TRIM_SIZE } from "y-indexeddb";
import { isStoredBytes, readStoredUpdates, storedSize, toStoredValue } from "./storedUpdates";
import { applyInSlices } from "./slicedApply";
import { encodeStateInParts, storedValueOfParts } from "./slicedEncode";
import { freshIndexedDB } from "./storageFrames";
import { barrier, openDatabase } from "./workspaceDatabase";

/**
 * Local persistence of a Yjs document in IndexedDB, in y-indexeddb's own database layout (an "updates"
 * store of appended updates, merged into one record from time to time, and a "custom" store). Large
 * records are kept as Blobs (see storedUpdates.ts); databases the stock class wrote load unchanged.
 *
 * It differs from y-indexeddb's stock class in how it fails: the stock class never resolves `whenSynced`
 * when the database cannot be opened or read, and drops failed writes silently, leaving a gap after which
 * every later update stays unreadable on the next start. Here a failure settles the loaded state at once,
 * is reported through `state`/`failure` so the page can warn that changes are not being saved, and the
 * next write after a failed one stores the whole document state, closing the gap. A connection closed
 * under it (the storage process ended) is opened again, through a new frame's `indexedDB` (see
 * storageFrames.ts), and the whole state written at once: edits made in between are in the document
 * and land then. Loading also costs less (see `load`), and a stored state left
 * in many medium records is merged after loading.
 */

export type PersistenceState = "loading" | "ready" | "failed";

const UNAVAILABLE = "Les modifications ne sont pas enregistrées : le stockage local de cet appareil est indisponible.";
export const FULL = "Les modifications ne sont pas enregistrées : l'espace de stockage de cet appareil est plein.";

/** Waits between attempts to open the database again after its connection closed, the last one repeated. */
const REOPEN_DELAYS_MS = [0, 200, 500, 1000, 2000, 5000];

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
  /** How many stored records the first load read; null while loading, or when the database never opened. */
  recordsAtLoad: number | null = null;

  /** Keys below this one are records already read into the document. */
  private readUpTo = 0;
  /** Stored records, as far as this page knows (others' writes are counted when merging). */
  private recordCount = 0;
  private destroyed = false;

  private resolveSynced!: (p: WorkspacePersistence) => void;
  private needsFullWrite = false;
  private listening = false;
  /** The stored records are to be merged at the next rest, whatever their count. */
  private compactDue = false;
  private trimTimer: ReturnType<typeof setTimeout> | null = null;
  /** Connections lost since a write last got through. */
  private reopens = 0;
  /** The stored updates were read into the document. */
  private loaded = false;
  /** The connection being opened (again), or the open one; null once given up (destroyed or refused). */
  private opening: Promise<IDBDatabase | null>;
  /** Write transactions issued and not yet settled (committed, failed or aborted). */
  private outstanding = new Set<IDBTransaction>();
  /** The merge of stored records under way, if any: its writes are issued only once it has read. */
  private compacting: Promise<void> | null = null;
  /** The load under way, if any. */
  private loading: Promise<void> | null = null;
  /** What the first load's apply of the stored updates waits for, if anything (see `holdApply`). */
  private applyHold: Promise<void> | null = null;

  /**
   * `freshFactory` gives the `indexedDB` to open the database again through once its connection was lost;
   * the page's own cannot reach a storage process that was started again.
   */
  constructor(
    name: string,
    doc: Y.Doc,
    private readonly freshFactory: () => IDBFactory = () => freshIndexedDB(name),
  ) {
    super();
    this.name = name;
    this.doc = doc;
    this.whenSynced = new Promise((resolve) => (this.resolveSynced = resolve));
    this.opening = openDatabase(name).then(
      (db) => {
        if (this.destroyed) {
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
   * Reads every stored update into the document, as y-indexeddb's fetchUpdates does, and notes how the
   * stored state is laid out to decide whether to merge it.
   */
  private load(db: IDBDatabase): Promise<void> {
    // One at a time: a connection lost while the slices are applied is opened again, and the load under
    // way is waited for instead of reading and applying everything a second time beside it.
    return (this.loading ??= this.readAndApply(db).finally(() => (this.loading = null)));
  }

  private async readAndApply(db: IDBDatabase): Promise<void> {
    // One read-only snapshot: the records, and the key and count that go with exactly those records.
    const [reading] = idb.transact(db, ["updates"], "readonly");
    const [values, lastKey, count] = await Promise.all([idb.getAll(reading), idb.getLastKey(reading), idb.count(reading)]);
    const updates = await readStoredUpdates(values);
    if (this.applyHold) await this.applyHold.catch(() => {});
    if (this.destroyed) return;
    this.readUpTo = lastKey === undefined ? 0 : (lastKey as number) + 1;
    this.recordCount = count;
    this.recordsAtLoad ??= count;
    // Whatever the document already holds (written before loading ended) is stored first, as the stock
    // class does; an empty document adds nothing, so page loads do not pile up empty records.
    if (!isEmpty(this.doc)) this.append(db, Y.encodeStateAsUpdate(this.doc));
    // Applied in slices with the page's turn between them (see slicedApply.ts). Updates are listened to
    // only once the stored ones are in: a document encodes each transaction as an update for its "update"
    // listeners, which for the slices is the whole stored state a second time, only to be dropped here as
    // our own. An edit made between two slices starts listening at once, so it is stored as any other.
    const editWhileLoading = (tr: Y.Transaction) => {
      if (tr.origin !== this) this.listen();
    };
    this.doc.on("beforeTransaction", editWhileLoading);
    try {
      if (!(await applyInSlices(this.doc, updates, { origin: this, stopped: () => this.destroyed }))) return;
    } finally {
      this.doc.off("beforeTransaction", editWhileLoading);
    }
    this.loaded = true;
    this.listen();
    let total = 0;
    let largest = 0;
    for (const value of values) {
      const size = storedSize(value);
      total += size;
      largest = Math.max(largest, size);
    }
    // Many medium records (imports, pastes) read far slower than one merged record of the same size, and
    // y-indexeddb only merges once the count of records reaches its trim size: merge them soon, at rest.
    // A large record still in byte form (left by the stock class) is rewritten as a Blob the same way.
    const largeBytes = values.some((v) => isStoredBytes(v) && v.byteLength >= LOOSE_BYTES_LIMIT);
    if (total - largest >= LOOSE_BYTES_LIMIT || largeBytes) {
      this.compactDue = true;
      this.scheduleTrim();
    }
  }

  /**
   * Lets the stored updates, once read, be applied only after `until` settles: applying a large workspace
   * is one long task, which would otherwise hold back the frames showing what was drawn before it (the
   * sidebar's preview). The caller bounds the wait. Edits made meanwhile are stored first when it ends,
   * as any made before loading ended; without effect once the updates are applied.
   */
  holdApply(until: Promise<void>): void {
    if (!this.loaded) this.applyHold = until;
  }

  /** Queues one record in a transaction of its own; a refusal surfaces through the database's abort. */
  private append(db: IDBDatabase, update: Uint8Array): IDBTransaction {
    const [store] = idb.transact(db, ["updates"]);
    idb.addAutoKey(store, toStoredValue(update) as unknown as ArrayBuffer).catch(() => {});
    this.recordCount++;
    this.track(store.transaction);
    return store.transaction;
  }

  /**
   * Counts a write transaction as outstanding until it settles, telling listeners when that count empties
   * or fills ("writes"), and each time one settles ("settled": the storage is getting on).
   */
  private track(tx: IDBTransaction): void {
    const wasIdle = this.outstanding.size === 0;
    this.outstanding.add(tx);
    const settled = () => {
      this.emit("settled", []);
      if (!this.outstanding.delete(tx)) return;
      if (this.outstanding.size === 0) this.emit("writes", [false]);
    };
    tx.addEventListener("complete", settled);
    tx.addEventListener("abort", settled);
    if (wasIdle) this.emit("writes", [true]);
  }

  /** True while some write issued by this page has not committed (nor failed) yet. */
  get writing(): boolean {
    return this.outstanding.size > 0;
  }

  /**
   * Resolves once every write issued so far has settled: a read-write transaction issued after them (which
   * the database runs only after every earlier one on the same store) has completed. A merge under way is
   * waited for first, since its writes are issued only once it has read. Never rejects.
   */
  async flush(): Promise<void> {
    for (;;) {
      const opening = this.opening;
      const db = await opening;
      while (this.compacting) await this.compacting.catch(() => {});
      if (this.destroyed) return;
      if (!db || this.db !== db) {
        // Closed under us meanwhile: the connection opened again takes the writes (the whole state first).
        if (this.opening !== opening) continue;
        return;
      }
      await barrier(db);
      if (this.db === db || this.destroyed) return;
    }
  }

  /**
   * Replaces the stored records by one record of the whole document. Records written since the last
   * read (another tab's) are applied first, so deleting them loses nothing; records added while this
   * runs have higher keys and stay.
   */
  private async compact(db: IDBDatabase): Promise<void> {
    const [reading] = idb.transact(db, ["updates"], "readonly");
    const [values, lastKey] = await Promise.all([
      idb.getAll(reading, idb.createIDBKeyRangeLowerBound(this.readUpTo, false)),
      idb.getLastKey(reading),
    ]);
    const updates = await readStoredUpdates(values);
    if (this.destroyed) return;
    if (updates.length > 0) Y.transact(this.doc, () => updates.forEach((u) => Y.applyUpdate(this.doc, u)), this, false);
    const upTo = lastKey === undefined ? this.readUpTo : (lastKey as number) + 1;
    // Encoded a slice at a time (see slicedEncode.ts), before the write's transaction opens: an IndexedDB
    // transaction ends when its task does. Records this page adds meanwhile have keys above `upTo` and stay.
    const merged = storedValueOfParts(await encodeStateInParts(this.doc));
    if (this.destroyed || this.db !== db) return;
    const [store] = idb.transact(db, ["updates"]);
    this.track(store.transaction);
    idb.addAutoKey(store, merged as unknown as ArrayBuffer).catch(() => {});
    idb.del(store, idb.createIDBKeyRangeUpperBound(upTo, true)).catch(() => {});
    this.readUpTo = upTo;
    this.recordCount = (await idb.count(store)) as number;
  }

  private attach(db: IDBDatabase): void {
    this.db = db;
    // Aborted transactions (a quota refusal, a failed request) bubble up to the database.
    // A storage process that ended may only show as aborted writes, the connection never saying it closed:
    // past a refusal for space, a new connection is opened for the writes that follow.
    db.addEventListener("abort", (ev) => {
      const error = (ev.target as IDBTransaction | null)?.error ?? null;
      this.fail(error);
      if (error?.name !== "QuotaExceededError") this.connectionLost(db);
    });
    db.addEventListener("close", () => this.connectionLost(db));
    db.onversionchange = () => db.close();
  }

  /**
   * The connection was closed under us (the storage process ended): nothing can be written through it any
   * more. Until a new one is open the changes are not saved, and say so; the first write through the new
   * one holds the whole document, so what was edited meanwhile lands too.
   */
  private connectionLost(db: IDBDatabase): void {
    if (this.destroyed || this.db !== db) return;
    this.db = null;
    try {
      db.close();
    } catch {
      // already closed
    }
    // Its transactions will never commit: the writes they held are written again in full.
    if (this.outstanding.size > 0) {
      this.outstanding.clear();
      this.emit("writes", [false]);
    }
    this.fail(null);
    this.opening = this.reopen(this.reopens++);
  }

  /** Opens the database again, trying until it opens or this instance is destroyed. */
  private reopen(earlier: number): Promise<IDBDatabase | null> {
    return new Promise((resolve) => {
      const attempt = (n: number) => {
        if (this.destroyed) return resolve(null);
        let factory: IDBFactory | undefined;
        try {
          factory = this.freshFactory();
        } catch {
          factory = undefined; // the page's own
        }
        openDatabase(this.name, factory).then(
          (db) => {
            if (this.destroyed) {
              db.close();
              return resolve(null);
            }
            this.attach(db);
            // Answered once the whole state's write is issued, so a flush's barrier comes after it.
            Promise.resolve()
              .then(() => (this.loaded ? this.write(db) : this.load(db).then(() => this.write(db))))
              .then(
                () => this.settle(),
                (e) => this.fail(e),
              )
              .finally(() => resolve(db));
          },
          () => setTimeout(() => attempt(n + 1), REOPEN_DELAYS_MS[Math.min(n + 1, REOPEN_DELAYS_MS.length - 1)]),
        );
      };
      // Reopened again and again without a write getting through: wait longer each time.
      const first = Math.min(earlier, REOPEN_DELAYS_MS.length - 1);
      if (first === 0) attempt(0);
      else setTimeout(() => attempt(first), REOPEN_DELAYS_MS[first]);
    });
  }

  private settle(): void {
    if (this.synced || this.destroyed) return;
    this.synced = true;
    if (this.state === "loading") this.setState("ready", null);
    this.resolveSynced(this);
    this.emit("synced", [this]);
  }

  private listen(): void {
    if (this.listening || this.destroyed) return;
    this.listening = true;
    this.doc.on("update", this.storeUpdate);
  }

  private fail(error: unknown): void {
    if (this.destroyed) return;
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
    if (!db || origin === this || this.destroyed) return;
    try {
      this.write(db, update);
    } catch (e) {
      this.fail(e);
      return;
    }
    if (this.recordCount >= PREFERRED_TRIM_SIZE || this.compactDue) this.scheduleTrim();
  };

  /** Stores the update, or the whole state when an earlier write was lost (`update` absent: only then). */
  private write(db: IDBDatabase, update?: Uint8Array): void {
    const full = this.needsFullWrite;
    if (!full && !update) return;
    const tx = this.append(db, full || !update ? Y.encodeStateAsUpdate(this.doc) : update);
    tx.addEventListener("complete", () => {
      this.reopens = 0;
      if (full && this.needsFullWrite) {
        this.needsFullWrite = false;
        if (this.synced) this.setState("ready", null);
      }
    });
  }

  /** Merges the stored updates into one record 1 s after the last write. */
  private scheduleTrim(): void {
    if (this.trimTimer !== null) clearTimeout(this.trimTimer);
    this.trimTimer = setTimeout(() => {
      this.trimTimer = null;
      const db = this.db;
      if (!db || this.destroyed) return;
      if (!this.compactDue && this.recordCount < PREFERRED_TRIM_SIZE) return;
      // One merge at a time: it is encoded in steps now, and a second beside it would hold the document's
      // state twice over (hundreds of megabytes at 50,000 notes). Asked again once it ends.
      if (this.compacting) {
        void this.compacting.finally(() => this.scheduleTrim());
        return;
      }
      this.compactDue = false;
      const run = Promise.resolve()
        .then(() => this.compact(db))
        .catch((e) => this.fail(e))
        .finally(() => {
          if (this.compacting === run) this.compacting = null;
        });
      this.compacting = run;
    }, 1000);
  }

  /**
   * One more attempt, through a new frame's `indexedDB`, to open and load a database that failed to open
   * at start: a refusal that passes (a storage process that was starting) must not be taken for damage.
   * True when the stored updates are now in the document.
   */
  async retryFirstOpen(): Promise<boolean> {
    if (this.loaded || this.destroyed || this.db) return this.loaded;
    let db: IDBDatabase;
    try {
      db = await openDatabase(this.name, this.freshFactory());
    } catch {
      return false;
    }
    if (this.destroyed || this.db) {
      db.close();
      return this.loaded;
    }
    this.attach(db);
    this.opening = Promise.resolve(db);
    try {
      await this.load(db);
      this.write(db); // the whole state, as after any failure
    } catch (e) {
      this.fail(e);
      return false;
    }
    return true;
  }

  /**
   * Lets the database go while `setAside` moves its damaged files away, then opens it again (the engine
   * makes it anew) and stores the whole document in it. Edits made meanwhile are in the document and land
   * with that first write. Answers what `setAside` answers; when it fails, the database is opened again
   * as it was, and its error is thrown.
   */
  async replaceDamaged<T>(setAside: () => Promise<T>): Promise<T> {
    const db = await this.opening;
    this.db = null;
    this.needsFullWrite = true;
    this.listen();
    if (db) {
      try {
        db.close();
      } catch {
        // already closed
      }
    }
    try {
      return await setAside();
    } finally {
      if (!this.destroyed) this.opening = this.reopen(0);
    }
  }

  /** Stops storing updates and closes the database; the stored data stays. */
  readonly destroy = async (): Promise<void> => {
    if (this.trimTimer !== null) clearTimeout(this.trimTimer);
    this.doc.off("update", this.storeUpdate);
    this.doc.off("destroy", this.destroy);
    this.destroyed = true;
    const db = await this.opening;
    db?.close();
  };

  /** Destroys this instance and deletes its database. */
  async clearData(): Promise<void> {
    await this.destroy();
    await idb.deleteDB(this.name);
  }
}
