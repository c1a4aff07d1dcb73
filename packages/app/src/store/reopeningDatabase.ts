/**
 * A connection to one of the page's smaller databases (the version history) that comes back after the
 * storage process ended. A connection that closes under us, or a request that fails through it for any
 * reason but its own data, is let go, and the request is made once more through a connection opened
 * anew: through a new frame's `indexedDB` (see storageFrames.ts) once the page's own has failed, since
 * that one stays tied to the process that ended.
 *
 * Opening tries a few times over a few seconds, a new storage process taking a moment to start. When it
 * still fails, the use fails, and so does every use within a short pause after that, at once and without
 * trying: a storage that refuses (a profile without site data) refuses each time, and callers that keep a
 * copy elsewhere on failure should not wait seconds for each one. The first use after the pause tries again.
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

export interface DatabaseLayout {
  name: string;
  version: number;
  /** Creates the stores of a database opened at a version it did not have yet. */
  upgrade(db: IDBDatabase): void;
}

/** Where connections are opened: the page's own `indexedDB` first, then a new frame's each time. */
export interface DatabaseFactories {
  own(): IDBFactory;
  fresh(database: string): IDBFactory;
}

const pageFactories: DatabaseFactories = { own: () => indexedDB, fresh: freshIndexedDB };

function errorName(e: unknown): string {
  const name = (e as { name?: unknown } | null)?.name;
  return typeof name === "string" ? name : "";
}

function openWith(factory: IDBFactory, layout: DatabaseLayout): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = factory.open(layout.name, layout.version);
    request.onupgradeneeded = () => layout.upgrade(request.result);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error(`${layout.name}: database unavailable`));
  });
}

export class ReopeningDatabase {
  /** The connection being opened, or the open one; null when there is none (never opened, or let go). */
  private connection: Promise<IDBDatabase> | null = null;
  private current: IDBDatabase | null = null;
  /** The page's own `indexedDB` failed or lost its connection: only new frames reach a storage process. */
  private throughFrames = false;
  private refused: { until: number; error: unknown } | null = null;

  constructor(
    private readonly layout: DatabaseLayout,
    private readonly factories: DatabaseFactories = pageFactories,
  ) {}

  /** The open connection, opened (again) when there is none; rejects when opening failed. */
  open(): Promise<IDBDatabase> {
    if (!this.connection) {
      const connecting = this.connect();
      this.connection = connecting;
      connecting.catch(() => {
        if (this.connection === connecting) this.connection = null;
      });
    }
    return this.connection;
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
      if (REQUEST_ERRORS.has(errorName(e))) throw e;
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

  private letGo(db: IDBDatabase): void {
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

  private async connect(): Promise<IDBDatabase> {
    const refused = this.refused;
    if (refused && Date.now() < refused.until) throw refused.error;
    for (let attempt = 0; ; attempt++) {
      const wait = OPEN_DELAYS_MS[attempt];
      if (wait > 0) await new Promise((r) => setTimeout(r, wait));
      try {
        const factory = this.throughFrames ? this.factories.fresh(this.layout.name) : this.factories.own();
        const db = await openWith(factory, this.layout);
        this.refused = null;
        this.current = db;
        db.addEventListener("close", () => this.letGo(db));
        return db;
      } catch (e) {
        this.throughFrames = true;
        if (attempt + 1 < OPEN_DELAYS_MS.length) continue;
        this.refused = { until: Date.now() + refusedPauseMs, error: e };
        throw e;
      }
    }
  }
}
