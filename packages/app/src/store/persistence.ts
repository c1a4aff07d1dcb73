import * as Y from "yjs";
import * as idb from "lib0/indexeddb";
import { Observable } from "lib0/observable";
import { isStoredBytes, readStoredUpdates, storedSize, toStoredValue } from "./storedUpdates";
import { applyInSlices } from "./slicedApply";
import { encodeStateInParts, storedValueOfParts } from "./slicedEncode";
import { freshIndexedDB } from "./storageFrames";
import { errorName, isRequestError, ReopeningDatabase } from "./reopeningDatabase";
import { barrier, workspaceLayout } from "./workspaceDatabase";
import {
  initialPlan,
  stepPersistence,
  type Failure,
  type FailureKind,
  type Instant,
  type PersistenceEffect,
  type PersistenceEvent,
  type PlanState,
} from "./persistencePlan";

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
 * under it (the storage process ended) is opened again (see reopeningDatabase.ts) and the whole state
 * written at once: edits made in between are in the document and land then. Writes the storage leaves
 * unanswered (its process hung) are told after a while, and the warning goes once one commits; so is an
 * opening or first load left unanswered, until the load completes, the state staying "loading". A stored
 * state left in many medium records is merged after loading.
 *
 * What to do is decided by persistencePlan.ts, from the events this class reports; this class runs its
 * effects against the database and the document.
 */

export type { PersistenceState } from "./persistencePlan";

const UNAVAILABLE = "Les modifications ne sont pas enregistrées : le stockage local de cet appareil est indisponible.";
export const FULL = "Les modifications ne sont pas enregistrées : l'espace de stockage de cet appareil est plein.";

const clockFormat = new Intl.DateTimeFormat("fr-FR", { hour: "2-digit", minute: "2-digit", second: "2-digit" });

/**
 * The warning for a failure; `since`: for a stall, the wall-clock time since which nothing got through, or
 * since which the stored notes are awaited.
 */
export function failureText(failure: Failure, since: number | null): string {
  if (failure === "full") return FULL;
  if (failure === "unavailable") return UNAVAILABLE;
  const at = clockFormat.format(new Date(since ?? Date.now()));
  if (failure === "notLoaded")
    return `Les notes enregistrées ne sont pas encore chargées depuis ${at} : le stockage du navigateur ne répond pas. Vos modifications sont gardées dans cette fenêtre.`;
  return `Les modifications ne sont plus enregistrées depuis ${at} : le stockage du navigateur ne répond pas.`;
}

/** The page's clocks: the monotonic one for the plan's deadlines, the wall one for what it tells. */
const pageClock = (): Instant => ({ monotonic: performance.now(), wall: Date.now() });

/** Merges the stored records this long after the last write. */
const REST_MS = 1000;

function isEmpty(doc: Y.Doc): boolean {
  return doc.store.clients.size === 0 && doc.store.pendingStructs === null && doc.store.pendingDs === null;
}

function failureKind(e: unknown): FailureKind {
  if (errorName(e) === "QuotaExceededError") return "quota";
  return isRequestError(e) ? "request" : "connection";
}

const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

/** An event, with the bytes its effects need: the update at hand, or the records just read. */
interface Queued {
  event: PersistenceEvent;
  update?: Uint8Array;
  read?: Uint8Array[];
}

export class WorkspacePersistence extends Observable<string> {
  readonly name: string;
  readonly doc: Y.Doc;
  readonly whenSynced: Promise<WorkspacePersistence>;

  private plan: PlanState = initialPlan;
  private readonly database: ReopeningDatabase;
  /** The connection the plan writes through, with its number. */
  private current: { n: number; db: IDBDatabase } | null = null;
  private connections = 0;
  private resolveSynced!: (p: WorkspacePersistence) => void;
  private readonly queue: Queued[] = [];
  private dispatching = false;
  /** What the effects of the event being handled work on. */
  private at: Queued | null = null;
  /** The attempt to open under way, or the last one; settles once its load (if any) is applied. */
  private opening: Promise<void> = Promise.resolve();
  private loading: Promise<void> = Promise.resolve();
  /** The merge of stored records under way, if any, and its connection: its writes come once it has read. */
  private compacting: { n: number; done: Promise<void> } | null = null;
  private replaced: Promise<number> | null = null;
  private restTimer: ReturnType<typeof setTimeout> | null = null;
  private stallTimer: ReturnType<typeof setTimeout> | null = null;
  /** What the first load's apply of the stored updates waits for, if anything (see `holdApply`). */
  private applyHold: Promise<void> | null = null;
  /** The stored records going into the document, slice by slice; settled when none are. */
  private applyingStored: Promise<void> = Promise.resolve();

  /**
   * `freshFactory` gives the `indexedDB` to open the database again through once its connection was lost;
   * the page's own cannot reach a storage process that was started again.
   */
  constructor(name: string, doc: Y.Doc, freshFactory: () => IDBFactory = () => freshIndexedDB(name)) {
    super();
    this.name = name;
    this.doc = doc;
    this.whenSynced = new Promise((resolve) => (this.resolveSynced = resolve));
    const fresh = () => {
      try {
        return freshFactory();
      } catch {
        return indexedDB; // the page's own
      }
    };
    this.database = new ReopeningDatabase(workspaceLayout(name), { own: () => indexedDB, fresh });
    this.database.onLost((db) => {
      if (this.current?.db === db) this.dispatch({ type: "lost", connection: this.current.n });
    });
    doc.on("destroy", this.destroy);
    this.dispatch({ type: "start" });
  }

  /** The open connection, if any. */
  get db(): IDBDatabase | null {
    return this.current?.db ?? null;
  }

  /** True once the stored updates were read into the document, or loading failed: the loaded state is settled. */
  get synced(): boolean {
    return this.plan.settled;
  }

  get state(): PlanState["state"] {
    return this.plan.state;
  }

  /** French text telling the user why changes are not being saved; null while everything is stored. */
  get failure(): string | null {
    return this.plan.failure && failureText(this.plan.failure, this.plan.stalledSince);
  }

  /** How many stored records the first load read; null while loading, or when the database never opened. */
  get recordsAtLoad(): number | null {
    return this.plan.recordsAtLoad;
  }

  /** True while some write issued by this page has not committed (nor failed) yet. */
  get writing(): boolean {
    return this.plan.pending > 0;
  }

  /**
   * Lets the stored updates, once read, be applied only after `until` settles: applying a large workspace
   * is one long task, which would otherwise hold back the frames showing what was drawn before it (the
   * sidebar's preview). The caller bounds the wait. Edits made meanwhile are stored first when it ends,
   * as any made before loading ended; without effect once the updates are applied.
   */
  holdApply(until: Promise<void>): void {
    if (!this.plan.loaded) this.applyHold = until;
  }

  /**
   * Resolves once every write issued so far has settled: a read-write transaction issued after them (which
   * the database runs only after every earlier one on the same store) has completed. A connection being
   * opened (again) is waited for, and so is a merge under way, since its writes are issued only once it has
   * read. Never rejects.
   */
  async flush(): Promise<void> {
    for (;;) {
      const opening = this.opening;
      await opening;
      const cur = this.current;
      while (this.compacting && this.compacting.n === cur?.n) await this.compacting.done;
      if (this.plan.destroyed) return;
      if (!cur || this.current !== cur) {
        // Closed under us meanwhile: the connection opened again takes the writes (the whole state first).
        if (this.opening !== opening) continue;
        return;
      }
      await barrier(cur.db);
      if (this.current === cur || this.plan.destroyed) return;
    }
  }

  /**
   * One more attempt, through a new frame's `indexedDB`, to open and load a database that failed to open
   * at start: a refusal that passes (a storage process that was starting) must not be taken for damage.
   * True when the stored updates are now in the document.
   */
  async retryFirstOpen(): Promise<boolean> {
    if (this.plan.loaded || this.plan.destroyed || this.plan.connection !== null) return this.plan.loaded;
    this.dispatch({ type: "reopen", untilOpen: false });
    await this.opening;
    return this.plan.loaded;
  }

  /**
   * Lets the database go while `setAside` moves its damaged files away, then opens it again (the engine
   * makes it anew) and stores the whole document in it. Edits made meanwhile are in the document and land
   * with that first write. Answers what `setAside` answers; when it fails, the database is opened again
   * as it was, and its error is thrown.
   */
  async replaceDamaged<T>(setAside: () => Promise<T>): Promise<T> {
    await this.opening;
    this.dispatch({ type: "letGo" });
    try {
      return await setAside();
    } finally {
      this.dispatch({ type: "reopen", untilOpen: true });
    }
  }

  /** Stops storing updates and closes the database; the stored data stays. */
  readonly destroy = async (): Promise<void> => {
    this.doc.off("destroy", this.destroy);
    this.dispatch({ type: "destroy" });
    // An open under way is closed once it answers.
    await this.opening;
  };

  /** Destroys this instance and deletes its database. */
  async clearData(): Promise<void> {
    await this.destroy();
    await idb.deleteDB(this.name);
  }

  private readonly storeUpdate = (update: Uint8Array, origin: unknown): void => {
    if (origin !== this) this.dispatch({ type: "update" }, { update });
  };

  /** Steps the plan; events reported while effects run are handled after them, in order. */
  private dispatch(event: PersistenceEvent, bytes: Omit<Queued, "event"> = {}): void {
    this.queue.push({ event, ...bytes });
    if (this.dispatching) return;
    this.dispatching = true;
    try {
      for (let next = this.queue.shift(); next; next = this.queue.shift()) {
        const { state, effects } = stepPersistence(this.plan, next.event, pageClock());
        this.plan = state;
        this.at = next;
        effects.forEach((effect) => this.run(effect));
      }
    } finally {
      this.at = null;
      this.dispatching = false;
    }
  }

  private run(effect: PersistenceEffect): void {
    switch (effect.type) {
      case "open":
        return void (this.opening = this.open(effect.afterMs, effect.patient));
      case "load":
        return void (this.loading = this.load(effect.connection));
      case "apply":
        return this.apply(this.at?.read ?? []);
      case "applyStored":
        return void (this.applyingStored = this.applyStored(this.at?.read ?? []));
      case "listen":
        return void this.doc.on("update", this.storeUpdate);
      case "unlisten":
        return void this.doc.off("update", this.storeUpdate);
      case "write":
        return this.append(effect.write, effect.full, effect.full ? Y.encodeStateAsUpdate(this.doc) : this.at!.update!);
      case "scheduleRest":
        this.cancelRest();
        this.restTimer = setTimeout(() => {
          this.restTimer = null;
          this.dispatch({ type: "rest" });
        }, REST_MS);
        return;
      case "cancelRest":
        return this.cancelRest();
      case "stallTimer":
        this.cancelStallTimer();
        this.stallTimer = setTimeout(() => {
          this.stallTimer = null;
          this.dispatch({ type: "stallCheck" });
        }, effect.afterMs);
        return;
      case "cancelStallTimer":
        return this.cancelStallTimer();
      case "compact": {
        const done = this.compact(effect.connection, effect.from);
        this.compacting = { n: effect.connection, done };
        void done.finally(() => {
          if (this.compacting?.done === done) this.compacting = null;
        });
        return;
      }
      case "replace":
        return this.replace(effect.connection, effect.write, effect.below);
      case "close": {
        const cur = this.current;
        this.current = null;
        if (cur) this.database.letGo(cur.db);
        return;
      }
      case "status":
        return void this.emit("status", [effect.state, effect.failure && failureText(effect.failure, effect.since)]);
      case "writing":
        return void this.emit("writes", [effect.writing]);
      case "progress":
        return void this.emit("settled", []);
      case "synced":
        this.resolveSynced(this);
        return void this.emit("synced", [this]);
    }
  }

  /**
   * Applies the stored records in slices with the page's turn between them (see slicedApply.ts): in one go,
   * a large workspace held the page for seconds. An edit made between two slices starts listening at once,
   * so it is stored as any other.
   */
  private async applyStored(updates: readonly Uint8Array[]): Promise<void> {
    const editWhileApplying = (tr: Y.Transaction) => {
      if (tr.origin !== this) this.dispatch({ type: "editWhileApplying" });
    };
    this.doc.on("beforeTransaction", editWhileApplying);
    try {
      if (!(await applyInSlices(this.doc, updates, { origin: this, stopped: () => this.plan.destroyed }))) return;
    } finally {
      this.doc.off("beforeTransaction", editWhileApplying);
    }
    this.dispatch({ type: "applied" });
  }

  /** Applies stored updates to the document in one transaction of the persistence's own. */
  private apply(updates: readonly Uint8Array[]): void {
    if (updates.length > 0) Y.transact(this.doc, () => updates.forEach((u) => Y.applyUpdate(this.doc, u)), this, false);
  }

  private cancelRest(): void {
    if (this.restTimer !== null) clearTimeout(this.restTimer);
    this.restTimer = null;
  }

  private cancelStallTimer(): void {
    if (this.stallTimer !== null) clearTimeout(this.stallTimer);
    this.stallTimer = null;
  }

  private async open(afterMs: number, patient: boolean): Promise<void> {
    if (afterMs > 0) await sleep(afterMs);
    let db: IDBDatabase;
    try {
      db = await (patient ? this.database.open() : this.database.openNow());
    } catch (e) {
      this.dispatch({ type: "openFailed", error: failureKind(e), retryInMs: this.database.refusedForMs() });
      return;
    }
    const n = ++this.connections;
    this.current = { n, db };
    this.dispatch({ type: "opened", connection: n });
    // Settles once the stored records are in (or failed to load), and the writes that follow are issued.
    if (this.plan.connection === n && !this.plan.loaded) await this.loading;
  }

  /** The connection numbered `n`; throws when it is no longer the one in use. */
  private connection(n: number): IDBDatabase {
    if (this.current?.n !== n) throw new DOMException("connection let go", "InvalidStateError");
    return this.current.db;
  }

  /** Reads every stored update in one transaction, as y-indexeddb's fetchUpdates does. */
  private async load(n: number): Promise<void> {
    try {
      const [reading] = idb.transact(this.connection(n), ["updates"], "readonly");
      const [values, lastKey] = await Promise.all([idb.getAll(reading), idb.getLastKey(reading)]);
      const read = await readStoredUpdates(values);
      if (this.applyHold) await this.applyHold.catch(() => {});
      const records = values.map((v) => ({ size: storedSize(v), bytes: isStoredBytes(v) }));
      const key = lastKey === undefined ? null : (lastKey as number);
      this.dispatch({ type: "read", connection: n, lastKey: key, records, docEmpty: isEmpty(this.doc) }, { read });
      // The load ends once its slices are in, not when the first one starts.
      await this.applyingStored;
    } catch (e) {
      this.dispatch({ type: "readFailed", connection: n, error: failureKind(e) });
    }
  }

  /** Queues one record in a transaction of its own, reporting when it commits or is refused. */
  private append(write: number, whole: boolean, update: Uint8Array): void {
    try {
      const [store] = idb.transact(this.connection(this.plan.connection!), ["updates"]);
      idb.addAutoKey(store, toStoredValue(update) as unknown as ArrayBuffer).catch(() => {});
      this.report(write, whole, store.transaction);
    } catch (e) {
      this.dispatch({ type: "refused", write, error: failureKind(e) });
    }
  }

  private report(write: number, whole: boolean, tx: IDBTransaction): void {
    tx.addEventListener("complete", () => this.dispatch({ type: "committed", write, whole }));
    tx.addEventListener("abort", () => this.dispatch({ type: "refused", write, error: failureKind(tx.error) }));
  }

  /**
   * Reads the records from key `from` on (another page's, written since this one read) for the merge; the
   * plan applies them and has them replaced by one record of the whole document.
   */
  private async compact(n: number, from: number): Promise<void> {
    try {
      const [reading] = idb.transact(this.connection(n), ["updates"], "readonly");
      const [values, lastKey] = await Promise.all([
        idb.getAll(reading, idb.createIDBKeyRangeLowerBound(from, false)),
        idb.getLastKey(reading),
      ]);
      const read = await readStoredUpdates(values);
      const key = lastKey === undefined ? null : (lastKey as number);
      this.dispatch({ type: "compactRead", connection: n, lastKey: key }, { read });
      const counted = this.replaced;
      this.replaced = null;
      if (!counted) return; // the connection went meanwhile: the plan gave the merge up with it
      this.dispatch({ type: "compacted", connection: n, records: await counted });
    } catch (e) {
      this.dispatch({ type: "compactFailed", connection: n, error: failureKind(e) });
    }
  }

  /**
   * Stores the whole document as one record and deletes the records below `below`, in one transaction. The
   * document is encoded a slice at a time first (see slicedEncode.ts): in one go it held the page for most of
   * a second at 4,000 notes. The transaction opens only then, since it ends with the task that opened it;
   * records this page adds meanwhile have keys from `below` on and stay.
   */
  private replace(connection: number, write: number, below: number): void {
    this.replaced = (async () => {
      try {
        const merged = storedValueOfParts(await encodeStateInParts(this.doc));
        const [store] = idb.transact(this.connection(connection), ["updates"]);
        this.report(write, true, store.transaction);
        idb.addAutoKey(store, merged as unknown as ArrayBuffer).catch(() => {});
        idb.del(store, idb.createIDBKeyRangeUpperBound(below, true)).catch(() => {});
        return (await idb.count(store)) as number;
      } catch (e) {
        // The merge fails with it (see compact), once this refusal is told.
        this.dispatch({ type: "refused", write, error: failureKind(e) });
        throw e;
      }
    })();
    this.replaced.catch(() => {});
  }
}
