/**
 * What the workspace's local persistence does, decided without the database: each event (a connection
 * opened or lost, the stored records read, a document update, a write committed or refused, a rest after
 * writing) gives the next state and the effects the I/O part runs, in order. The rules that keep the
 * user's text:
 * - a write that failed, and a connection that was lost, leave a gap: the next write stores the whole
 *   document, and only a whole-document write issued after the failure closes it (a write issued before
 *   does not hold what failed after it was made);
 * - a lost connection's writes will never commit: they no longer count as under way, and the connection
 *   is opened again, later each time while no write gets through, until it opens;
 * - a write refused for space or for its own data keeps the connection (another one would refuse it too);
 *   any other refusal is taken for a connection lost, as WebKit may show an ended storage process by
 *   aborted writes only;
 * - writes under way that the storage leaves unanswered (neither committed nor refused) for `STALL_MS` on
 *   the monotonic clock are told as a stall, with the time since which nothing got through as the wall
 *   clock shows it then; the first commit clears it. Nothing is given up meanwhile: a storage that
 *   resumes commits them all;
 * - an opening or a first load's read the storage leaves unanswered for `STALL_MS` is told the same way,
 *   until the load completes. The state stays "loading": a storage that hangs is no damaged one, and
 *   whoever judges the stored workspace waits for the load to settle;
 * - the stored records are merged into one at rest (1 s after the last write), when they reach
 *   y-indexeddb's trim count or loading found them spread over many medium records; the merge deletes
 *   only records it read, after applying those another page added, so nothing stored is lost by it.
 */
import { PREFERRED_TRIM_SIZE } from "y-indexeddb";

export type PersistenceState = "loading" | "ready" | "failed";

/**
 * Why changes are not being saved: the storage is unreachable, full, leaves the writes unanswered, or
 * leaves the opening or the first load unanswered.
 */
export type Failure = "unavailable" | "full" | "stalled" | "notLoaded";

/** How a failed request failed: for space, for its own data, or because the connection is gone. */
export type FailureKind = "quota" | "request" | "connection";

/** Bytes stored outside the largest record above which loading merges the records. */
export const LOOSE_BYTES_LIMIT = 1 << 20;

/** Waits before opening again after a connection was lost, by how many were lost in a row, the last repeated. */
export const LOSS_DELAYS_MS = [0, 200, 500, 1000, 2000, 5000];

/** How long writes may stay under way with none answered before the user is told. */
export const STALL_MS = 15_000;

/** A moment on both clocks: the monotonic one for deadlines, the wall one to tell the user. */
export interface Instant {
  monotonic: number;
  wall: number;
}

/** One stored record as loading saw it: its size, and whether it is in y-indexeddb's byte form. */
export interface StoredRecordInfo {
  size: number;
  bytes: boolean;
}

export interface PlanState {
  /** The open connection writes go through, by number; null while there is none. */
  connection: number | null;
  /** A connection is being opened. */
  opening: boolean;
  /** Opening is tried again until it succeeds (after a loss, or once the damaged files were set aside). */
  reconnecting: boolean;
  /** The stored records were read into the document. */
  loaded: boolean;
  /** The records the load read are being applied to the document. */
  applying: boolean;
  /** Document updates are being listened to: once loaded, or once loading failed. */
  listening: boolean;
  /** The loaded state is settled (`whenSynced` resolved): loaded, or loading failed. */
  settled: boolean;
  state: PersistenceState;
  failure: Failure | null;
  /** The last write id whose content may be missing from the database; null when none is. */
  gapUpTo: number | null;
  /** Writes issued and not settled yet. */
  pending: number;
  /**
   * Since when (monotonic) writes are under way with none settled: the last settle, or the first issue
   * after none were under way; null while none is.
   */
  waitingSince: number | null;
  /** The wall-clock time told with a stall since which nothing got through, while one is told. */
  stalledSince: number | null;
  /**
   * Since when (monotonic) the first opening or its load's read is awaited; null once the storage answered
   * it, or when the load settled.
   */
  loadingSince: number | null;
  nextWrite: number;
  /** Writes numbered below this one went with a lost connection: what is said of them later is moot. */
  lostBelow: number;
  /** Stored records, as far as this page knows (others' writes are counted when merging). */
  records: number;
  /** How many records the first load read; null until one did. */
  recordsAtLoad: number | null;
  /** Keys below this one are records already read into the document. */
  readUpTo: number;
  /** The records are to be merged at the next rest, whatever their count. */
  compactDue: boolean;
  /** The connection a merge runs on, or null. */
  compacting: number | null;
  /** Connections lost since a write last got through. */
  losses: number;
  /** The connection was given up until told to open again (its files are being set aside). */
  heldBack: boolean;
  destroyed: boolean;
}

export type PersistenceEvent =
  /** the page starts: the database is opened for the first time */
  | { type: "start" }
  | { type: "opened"; connection: number }
  | { type: "openFailed"; error: FailureKind; retryInMs: number }
  | { type: "read"; connection: number; lastKey: number | null; records: readonly StoredRecordInfo[]; docEmpty: boolean }
  | { type: "readFailed"; connection: number; error: FailureKind }
  /** the records the load read are in the document */
  | { type: "applied" }
  /** a document update not of the persistence's own */
  | { type: "update" }
  /** Someone else's edit while the stored records go in, slice by slice */
  | { type: "editWhileApplying" }
  /** `whole`: the write held the whole document (as its effect said) */
  | { type: "committed"; write: number; whole: boolean }
  | { type: "refused"; write: number; error: FailureKind }
  | { type: "lost"; connection: number }
  /** the rest after writing: 1 s after the last one */
  | { type: "rest" }
  | { type: "compactRead"; connection: number; lastKey: number | null }
  | { type: "compacted"; connection: number; records: number }
  | { type: "compactFailed"; connection: number; error: FailureKind }
  /** the connection is to be given up for now (its files are being set aside) */
  | { type: "letGo" }
  /** open again: once (`untilOpen` false), or until it opens */
  | { type: "reopen"; untilOpen: boolean }
  | { type: "destroy" }
  /** the stall timer rang: writes under way, or the first load, may have waited too long */
  | { type: "stallCheck" };

export type PersistenceEffect =
  /** `patient`: tried a few times over a few seconds (see reopeningDatabase.ts); else once, at once */
  | { type: "open"; afterMs: number; patient: boolean }
  | { type: "load"; connection: number }
  /** applies the records the merge just read to the document */
  | { type: "apply" }
  /** applies the records the load just read to the document, then reports "applied" */
  | { type: "applyStored" }
  | { type: "listen" }
  | { type: "unlisten" }
  /** `full`: the whole document as it is now; else the update at hand */
  | { type: "write"; write: number; full: boolean }
  | { type: "scheduleRest" }
  | { type: "cancelRest" }
  /** reads the records from key `from` on, for merging */
  | { type: "compact"; connection: number; from: number }
  /** stores the whole document as one record and deletes the records below key `below` */
  | { type: "replace"; connection: number; write: number; below: number }
  | { type: "close" }
  /** `since`: for a stall, the wall-clock time since which nothing got through */
  | { type: "status"; state: PersistenceState; failure: Failure | null; since: number | null }
  /** reports "stallCheck" after this long, instead of any earlier time */
  | { type: "stallTimer"; afterMs: number }
  | { type: "cancelStallTimer" }
  | { type: "writing"; writing: boolean }
  /** a write settled: the storage is getting on */
  | { type: "progress" }
  | { type: "synced" };

export interface Step {
  state: PlanState;
  effects: PersistenceEffect[];
}

export const initialPlan: PlanState = {
  connection: null,
  opening: true,
  reconnecting: false,
  loaded: false,
  applying: false,
  listening: false,
  settled: false,
  state: "loading",
  failure: null,
  gapUpTo: null,
  pending: 0,
  waitingSince: null,
  stalledSince: null,
  loadingSince: null,
  nextWrite: 0,
  lostBelow: 0,
  records: 0,
  recordsAtLoad: null,
  readUpTo: 0,
  compactDue: false,
  compacting: null,
  losses: 0,
  heldBack: false,
  destroyed: false,
};

/**
 * Many medium records (imports, pastes) read far slower than one merged record of the same size, and
 * y-indexeddb merges only once their count reaches its trim size: merge them soon. A large record still in
 * byte form (left by the stock class) is rewritten as a Blob the same way.
 */
export function mergeDue(records: readonly StoredRecordInfo[]): boolean {
  let total = 0;
  let largest = 0;
  for (const r of records) {
    total += r.size;
    largest = Math.max(largest, r.size);
  }
  return total - largest >= LOOSE_BYTES_LIMIT || records.some((r) => r.bytes && r.size >= LOOSE_BYTES_LIMIT);
}

/** One step of the plan: the state after `event`, which came at `now`, and what to do, in order. */
export function stepPersistence(s: PlanState, event: PersistenceEvent, now: Instant): Step {
  const out = new Builder(s, now);
  if (s.destroyed) {
    if (event.type === "opened") out.effect({ type: "close" });
    return out.done();
  }
  handlers[event.type](out, event as never);
  return out.done();
}

/** Collects the next state and the effects of one step. */
class Builder {
  readonly effects: PersistenceEffect[] = [];
  constructor(
    public s: PlanState,
    readonly now: Instant,
  ) {}

  set(patch: Partial<PlanState>): void {
    this.s = { ...this.s, ...patch };
  }

  effect(e: PersistenceEffect): void {
    this.effects.push(e);
  }

  done(): Step {
    return { state: this.s, effects: this.effects };
  }

  /** `since`: for a stall, the wall-clock time since which nothing got through. */
  setStatus(state: PersistenceState, failure: Failure | null, since: number | null = null): void {
    if (this.s.state === state && this.s.failure === failure) return;
    this.set({ state, failure, stalledSince: since });
    this.effect({ type: "status", state, failure, since });
  }

  listen(): void {
    if (this.s.listening) return;
    this.set({ listening: true });
    this.effect({ type: "listen" });
  }

  settle(): void {
    // Never while the stored records are going in: whoever waits for the load must find all of them.
    if (this.s.settled || this.s.applying) return;
    this.storageAnswered();
    this.set({ settled: true });
    if (this.s.state === "loading") this.setStatus("ready", null);
    this.effect({ type: "synced" });
  }

  /** Something may be missing from the database: say so, and store the whole document next. */
  fail(error: FailureKind, upTo = this.s.nextWrite - 1): void {
    this.set({ gapUpTo: Math.max(this.s.gapUpTo ?? -1, upTo) });
    // A database that opened but could not be read still takes later writes (the first one in full).
    this.listen();
    this.setStatus("failed", error === "quota" ? "full" : "unavailable");
    this.settle();
  }

  /** Counts one more write under way; answers its id. */
  issue(): number {
    const id = this.s.nextWrite;
    if (this.s.pending === 0) {
      this.effect({ type: "writing", writing: true });
      this.set({ waitingSince: this.now.monotonic });
      this.effect({ type: "stallTimer", afterMs: STALL_MS });
    }
    this.set({ nextWrite: id + 1, pending: this.s.pending + 1 });
    return id;
  }

  /** Appends one record through the open connection: the whole document while a gap is open. */
  write(full = this.s.gapUpTo !== null): void {
    const write = this.issue();
    this.set({ records: this.s.records + 1 });
    this.effect({ type: "write", write, full });
  }

  /** Counts a settled write out of those under way; false when it went with a lost connection. */
  settleWrite(id: number): boolean {
    this.effect({ type: "progress" });
    if (id < this.s.lostBelow) return false;
    this.set({ pending: this.s.pending - 1 });
    // The storage answered: those still under way are given their full time from now.
    if (this.s.pending === 0) this.stopWaiting();
    else this.set({ waitingSince: this.now.monotonic });
    return true;
  }

  /** The first opening or its read was answered: the load can no longer stall (writes may, from now on). */
  storageAnswered(): void {
    if (this.s.loadingSince === null) return;
    this.set({ loadingSince: null });
    if (this.s.pending === 0) this.effect({ type: "cancelStallTimer" });
  }

  /** No write is under way any more: none can stall. */
  stopWaiting(): void {
    this.effect({ type: "writing", writing: false });
    this.set({ waitingSince: null });
    this.effect({ type: "cancelStallTimer" });
  }

  /** Gives up the open connection: its writes will never commit. */
  dropConnection(): void {
    // A merge cut short deleted nothing: it is due again.
    this.set({ connection: null, compacting: null, compactDue: this.s.compactDue || this.s.compacting !== null });
    this.effect({ type: "close" });
    this.set({ lostBelow: this.s.nextWrite });
    if (this.s.pending > 0) {
      this.set({ pending: 0 });
      this.stopWaiting();
    }
  }

  /** Opens again after a loss, later each time while no write got through. */
  reconnect(): void {
    const wait = LOSS_DELAYS_MS[Math.min(this.s.losses, LOSS_DELAYS_MS.length - 1)];
    this.set({ opening: true, reconnecting: true, losses: this.s.losses + 1 });
    this.effect({ type: "open", afterMs: wait, patient: true });
  }

  current(connection: number): boolean {
    return this.s.connection === connection;
  }
}

type Handlers = { [K in PersistenceEvent["type"]]: (b: Builder, e: Extract<PersistenceEvent, { type: K }>) => void };

const handlers: Handlers = {
  start(b) {
    // Watched from the first open on: a storage process that hangs answers neither it nor the read after it.
    b.set({ opening: true, loadingSince: b.now.monotonic });
    b.effect({ type: "open", afterMs: 0, patient: false });
    b.effect({ type: "stallTimer", afterMs: STALL_MS });
  },

  opened(b, e) {
    if (b.s.heldBack) {
      b.set({ opening: false });
      b.effect({ type: "close" }); // its files are being set aside: it opens again once that is done
      return;
    }
    b.set({ connection: e.connection, opening: false, reconnecting: false });
    if (b.s.applying) return; // the records read through the lost one are going in: the whole follows then
    if (!b.s.loaded) {
      b.effect({ type: "load", connection: e.connection });
      return;
    }
    // What was edited while there was no connection is in the document: it lands with the whole of it.
    b.write(true);
    b.settle();
  },

  openFailed(b, e) {
    b.set({ opening: false });
    if (b.s.reconnecting) {
      b.set({ opening: true });
      b.effect({ type: "open", afterMs: e.retryInMs, patient: true });
      return;
    }
    b.fail(e.error);
  },

  read(b, e) {
    if (!b.current(e.connection)) return;
    // Before the write below, which watches the storage anew.
    b.storageAnswered();
    const count = e.records.length;
    b.set({
      readUpTo: e.lastKey === null ? 0 : e.lastKey + 1,
      records: count,
      recordsAtLoad: b.s.recordsAtLoad ?? count,
    });
    // Whatever the document already holds (edited before loading ended) is stored first; with the
    // records read, that is the whole. An empty document adds nothing: page loads pile up no empty records.
    if (!e.docEmpty || b.s.gapUpTo !== null) b.write(true);
    b.set({ applying: true, compactDue: b.s.compactDue || mergeDue(e.records) });
    b.effect({ type: "applyStored" });
  },

  applied(b) {
    b.set({ applying: false, loaded: true });
    // Updates are listened to only now: for the apply's own transactions they would be the whole stored
    // state a second time, only to be dropped as the persistence's own.
    b.listen();
    // A connection lost and opened again meanwhile takes the whole document, loaded records and all,
    // unless a write is under way already: issued since the loss, while a gap is open, it is whole.
    if (b.s.connection !== null && b.s.gapUpTo !== null && b.s.pending === 0) b.write(true);
    if (b.s.connection !== null && b.s.compactDue) b.effect({ type: "scheduleRest" });
    b.settle();
  },


  readFailed(b, e) {
    if (b.current(e.connection)) b.fail(e.error);
  },

  editWhileApplying(b) {
    // Stored as it comes, beside the slices still to go in: at "applied" it would be in the document unheard.
    if (b.s.applying) b.listen();
  },

  update(b) {
    const connection = b.s.connection;
    if (connection === null || !b.s.listening) return; // in the document; the next connection stores it whole
    b.write();
    if (b.s.records >= PREFERRED_TRIM_SIZE || b.s.compactDue) b.effect({ type: "scheduleRest" });
  },

  committed(b, e) {
    if (!b.settleWrite(e.write)) return;
    b.set({ losses: 0 });
    if (b.s.failure === "stalled") b.setStatus(b.s.state, null);
    if (e.whole && b.s.gapUpTo !== null && e.write > b.s.gapUpTo) {
      b.set({ gapUpTo: null });
      if (b.s.settled) b.setStatus("ready", null);
    }
  },

  refused(b, e) {
    if (!b.settleWrite(e.write)) return;
    b.fail(e.error, e.write);
    if (e.error !== "connection" || b.s.connection === null) return;
    b.dropConnection();
    b.reconnect();
  },

  lost(b, e) {
    if (!b.current(e.connection)) return;
    b.dropConnection();
    b.fail("connection");
    b.reconnect();
  },

  rest(b) {
    const connection = b.s.connection;
    if (connection === null) return;
    if (!b.s.compactDue && b.s.records < PREFERRED_TRIM_SIZE) return;
    if (b.s.compacting !== null) {
      b.effect({ type: "scheduleRest" }); // one merge at a time
      return;
    }
    b.set({ compactDue: false, compacting: connection });
    b.effect({ type: "compact", connection, from: b.s.readUpTo });
  },

  compactRead(b, e) {
    if (!b.current(e.connection)) return;
    // Records another page added since this one read are applied first: deleting them loses nothing.
    b.effect({ type: "apply" });
    const below = e.lastKey === null ? b.s.readUpTo : e.lastKey + 1;
    const write = b.issue();
    b.set({ readUpTo: below });
    b.effect({ type: "replace", connection: e.connection, write, below });
  },

  compacted(b, e) {
    if (!b.current(e.connection)) return;
    b.set({ records: e.records, compacting: null });
  },

  compactFailed(b, e) {
    if (!b.current(e.connection)) return;
    // The records stay as they were; they are merged at a later rest.
    b.set({ compacting: null, compactDue: true });
    b.fail(e.error);
  },

  letGo(b) {
    b.set({ gapUpTo: b.s.nextWrite - 1, connection: null, compacting: null, heldBack: true, reconnecting: false });
    b.listen();
    // Its writes under way still commit: closing lets them finish.
    b.effect({ type: "close" });
  },

  reopen(b, e) {
    b.set({ heldBack: false });
    if (b.s.connection !== null || b.s.opening) return;
    b.set({ opening: true, reconnecting: e.untilOpen });
    b.effect({ type: "open", afterMs: 0, patient: e.untilOpen });
  },

  stallCheck(b) {
    // No write is issued before the first load's read answers: the two waits never overlap.
    if (b.s.loadingSince !== null) return loadCheck(b, b.s.loadingSince);
    const since = b.s.waitingSince;
    if (since === null) return;
    // Measured on the monotonic clock: a wall clock set forward must not cry stall, nor one set back hide it.
    const waited = b.now.monotonic - since;
    if (waited < STALL_MS) return b.effect({ type: "stallTimer", afterMs: STALL_MS - waited });
    // Watched on while writes stay under way: a commit and a new wait may follow.
    b.effect({ type: "stallTimer", afterMs: STALL_MS });
    // A failure told already says the changes are not saved, and why. The time told is the wall clock's
    // as it reads now, whatever it was set to meanwhile.
    if (b.s.failure === null) b.setStatus(b.s.state, "stalled", b.now.wall - waited);
  },

  destroy(b) {
    b.set({ destroyed: true, connection: null });
    if (b.s.waitingSince !== null || b.s.loadingSince !== null) {
      b.set({ waitingSince: null, loadingSince: null });
      b.effect({ type: "cancelStallTimer" });
    }
    b.effect({ type: "cancelRest" });
    b.effect({ type: "unlisten" });
    b.effect({ type: "close" });
  },
};

/**
 * Tells the first opening or load the storage leaves unanswered past the deadline, with the wall-clock time
 * since which it waits. Only the status says so: the load goes on waiting, and its end clears the warning.
 */
function loadCheck(b: Builder, since: number): void {
  const waited = b.now.monotonic - since;
  if (waited < STALL_MS) return b.effect({ type: "stallTimer", afterMs: STALL_MS - waited });
  if (b.s.failure === null) b.setStatus(b.s.state, "notLoaded", b.now.wall - waited);
}
