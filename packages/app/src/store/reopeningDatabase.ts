/**
 * A connection to one of the page's databases (the workspace, the version history) that comes back after
 * the storage process ended. A connection that closes under us (or that another page asks to give up for a
 * new version) is let go and its owner told; the next use opens it anew: through a new frame's `indexedDB`
 * (see storageFrames.ts) once the page's own has failed, since that one stays tied to the process that ended.
 *
 * Opening tries a few times over a few seconds, a new storage process taking a moment to start. When it
 * still fails, the use fails, and so does every use within a short pause after that, at once and without
 * trying: a storage that refuses (a profile without site data) refuses each time, and callers that keep a
 * copy elsewhere on failure should not wait seconds for each one. The first use after the pause tries again.
 * The pause is measured on the monotonic clock: a wall clock set back must not keep the storage refused.
 */
import { freshIndexedDB } from "./storageFrames";

/** Waits before each attempt to open, the first one at once: 3.7 s from the first to the last. */
const OPEN_DELAYS_MS = [0, 200, 500, 1000, 2000];

/** From the first attempt to open to the last. */
export const openAttemptsMs = OPEN_DELAYS_MS.reduce((sum, wait) => sum + wait, 0);

/** How long after opening failed every use fails at once. */
export const refusedPauseMs = 5000;

/** Failures of the request itself rather than of the connection: another connection changes nothing. */
const REQUEST_ERRORS = new Set(["QuotaExceededError", "ConstraintError", "DataError", "DataCloneError"]);

export function errorName(e: unknown): string {
  const name = (e as { name?: unknown } | null)?.name;
  return typeof name === "string" ? name : "";
}

/** True when the failure is the request's own (its data, the quota): the connection itself still serves. */
export function isRequestError(e: unknown): boolean {
  return REQUEST_ERRORS.has(errorName(e));
}

export interface DatabaseLayout {
  name: string;
  /** The version to open at; without it, the version the database has (one up when a store is missing). */
  version?: number;
  /**
   * Stores the database must hold. A database of that name without them was made by another script (a
   * probe, an older tab) before the page ever opened it: nothing could be stored in it, and opening it one
   * version up lets `upgrade` make them. Only for a layout without a fixed version.
   */
  stores?: readonly string[];
  /** Creates the stores of a database opened at a version it did not have yet. */
  upgrade(db: IDBDatabase): void;
}

/** Where connections are opened: the page's own `indexedDB` first, then a new frame's each time. */
export interface DatabaseFactories {
  own(): IDBFactory;
  fresh(database: string): IDBFactory;
}

const pageFactories: DatabaseFactories = { own: () => indexedDB, fresh: freshIndexedDB };

function openAt(factory: IDBFactory, layout: DatabaseLayout, version: number | undefined): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = factory.open(layout.name, version);
    request.onupgradeneeded = () => layout.upgrade(request.result);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error(`${layout.name}: database unavailable`));
  });
}

async function openWith(factory: IDBFactory, layout: DatabaseLayout): Promise<IDBDatabase> {
  const db = await openAt(factory, layout, layout.version);
  const stores = layout.stores ?? [];
  if (layout.version !== undefined || stores.every((store) => db.objectStoreNames.contains(store))) return db;
  const version = db.version + 1;
  db.close();
  return openAt(factory, layout, version);
}

const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

export class ReopeningDatabase {
  /** The connection being opened, or the open one; null when there is none (never opened, or let go). */
  private connection: Promise<IDBDatabase> | null = null;
  private current: IDBDatabase | null = null;
  /** The page's own `indexedDB` failed or lost its connection: only new frames reach a storage process. */
  private throughFrames = false;
  /** Until when (on the monotonic clock) every use is refused, and with what. */
  private refused: { until: number; error: unknown } | null = null;
  private readonly lostListeners = new Set<(db: IDBDatabase) => void>();

  constructor(
    private readonly layout: DatabaseLayout,
    private readonly factories: DatabaseFactories = pageFactories,
  ) {}

  /** The open connection, opened (again) when there is none; rejects when opening failed. */
  open(): Promise<IDBDatabase> {
    return this.connection ?? this.track(this.connect());
  }

  /**
   * The open connection, or one attempt at once to open it, even within the pause after a refusal: for an
   * owner that decides itself when to try again (the workspace's first open, its retry before the files
   * are taken for damaged).
   */
  openNow(): Promise<IDBDatabase> {
    return this.connection ?? this.track(this.attempt());
  }

  /** The connection opened and not let go since, if any. */
  get db(): IDBDatabase | null {
    return this.current;
  }

  /** How long uses are still refused at once, after opening failed; 0 when the next use tries. */
  refusedForMs(): number {
    return this.refused ? Math.max(0, this.refused.until - performance.now()) : 0;
  }

  /** Calls back when a connection closes under us (it is let go already); answers the unsubscribe. */
  onLost(listener: (db: IDBDatabase) => void): () => void {
    this.lostListeners.add(listener);
    return () => this.lostListeners.delete(listener);
  }

  /**
   * Answers what `work` answers on the connection. When it fails otherwise than for its own request, the
   * connection is let go and `work` is run once more on a new one (so it must be safe to repeat: a failed
   * transaction wrote nothing).
   */
  async run<T>(work: (db: IDBDatabase) => Promise<T>): Promise<T> {
    const db = await this.open();
    try {
      return await work(db);
    } catch (e) {
      if (isRequestError(e)) throw e;
      this.letGo(db);
      return work(await this.open());
    }
  }

  /** Closes the connection, if one is open or opening; a later use opens it again. */
  async close(): Promise<void> {
    const connecting = this.connection;
    if (!connecting) return;
    try {
      this.letGo(await connecting);
    } catch {
      // never opened: nothing to close
    }
  }

  /** Closes `db` if it is still the connection; the next use opens one anew, through a new frame. */
  letGo(db: IDBDatabase): void {
    if (this.current !== db) return; // let go already, and perhaps opened again since
    this.current = null;
    this.connection = null;
    this.throughFrames = true;
    try {
      db.close();
    } catch {
      // already closed
    }
  }

  private track(connecting: Promise<IDBDatabase>): Promise<IDBDatabase> {
    this.connection = connecting;
    connecting.catch(() => {
      if (this.connection === connecting) this.connection = null;
    });
    return connecting;
  }

  private async connect(): Promise<IDBDatabase> {
    const refused = this.refused;
    if (refused && performance.now() < refused.until) throw refused.error;
    for (let n = 0; ; n++) {
      if (OPEN_DELAYS_MS[n] > 0) await sleep(OPEN_DELAYS_MS[n]);
      try {
        const db = await this.attempt();
        this.refused = null;
        return db;
      } catch (e) {
        if (n + 1 < OPEN_DELAYS_MS.length) continue;
        this.refused = { until: performance.now() + refusedPauseMs, error: e };
        throw e;
      }
    }
  }

  private async attempt(): Promise<IDBDatabase> {
    try {
      // Looked up inside the try: where there is no indexedDB at all, opening fails like any refusal.
      const factory = this.throughFrames ? this.factories.fresh(this.layout.name) : this.factories.own();
      const db = await openWith(factory, this.layout);
      this.current = db;
      db.addEventListener("close", () => this.lost(db));
      // Another page opens it at a new version: give way, and open it again at that version.
      db.onversionchange = () => this.lost(db);
      return db;
    } catch (e) {
      this.throughFrames = true;
      throw e;
    }
  }

  private lost(db: IDBDatabase): void {
    if (this.current !== db) return;
    this.letGo(db);
    for (const listener of [...this.lostListeners]) listener(db);
  }
}
