import { NoteSearchIndex, type MovedIndex, type SearchableNote } from "./noteIndex";

// The form a word index is stored in between sessions, and when it is written.

/**
 * The stored form's version: a record of another one is dropped and the index built again. It changes with
 * anything a stored index depends on: the index's fields and classes, the tokens, the text fingerprint.
 */
export const storedIndexFormat = 1;

export interface StoredIndexRecord {
  format: number;
  /** Wall-clock time of the write, for the web inspector. */
  savedAt: number;
  moved: MovedIndex;
}

export function storedIndexRecord(moved: MovedIndex): StoredIndexRecord {
  return { format: storedIndexFormat, savedAt: Date.now(), moved };
}

/** The index a stored record holds, or null when the record is of another version, damaged or not one at all. */
export function indexFromRecord<N extends SearchableNote>(record: unknown): NoteSearchIndex<N> | null {
  if (!record || typeof record !== "object") return null;
  const { format, moved } = record as Partial<StoredIndexRecord>;
  if (format !== storedIndexFormat) return null;
  return NoteSearchIndex.stored<N>(moved);
}

export const storedIndexTiming = {
  /**
   * How long taking up the stored index may take (a database that never answers): the index then starts
   * empty, and the page builds it; questions asked meanwhile wait for it, so it is bounded.
   */
  loadBoundMs: 20_000,
  /** A write waits for this long without a change (a burst of typing is one write)… */
  quietMs: 2_000,
  /**
   * …but no longer than this after the first change it holds: changes that never pause (an import) are written
   * now and then, not at every gap. What a session ends without writing is caught up at the next start.
   */
  longestWaitMs: 300_000,
  /** Between two writes at least this long, or the `gapPerWriteMs` times the last write's length if longer. */
  minGapMs: 30_000,
  gapPerWrite: 20,
};

export interface SaveState {
  /** When the oldest and the latest change not yet written came (monotonic ms). */
  firstChangeAt: number;
  lastChangeAt: number;
  /** When the last write started, and how long it took (ms); -Infinity and 0 before the first. */
  lastWriteAt: number;
  lastWriteMs: number;
}

/** When the changes of `state` are written (monotonic ms). */
export function nextWriteAt(state: SaveState, timing = storedIndexTiming): number {
  const settled = Math.min(state.lastChangeAt + timing.quietMs, state.firstChangeAt + timing.longestWaitMs);
  const gap = Math.max(timing.minGapMs, timing.gapPerWrite * state.lastWriteMs);
  return Math.max(settled, state.lastWriteAt + gap);
}

/**
 * Writes the index after changes, throttled (`nextWriteAt`): `write` stores it and resolves once done, with
 * whether it could. One write at a time; changes during one are written by the next.
 */
export class SaveSchedule {
  private state: SaveState = { firstChangeAt: 0, lastChangeAt: 0, lastWriteAt: -Infinity, lastWriteMs: 0 };
  private pending = false;
  private writing = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private stopped = false;

  constructor(
    private readonly write: () => Promise<boolean>,
    private readonly now: () => number = () => performance.now(),
    private readonly timing = storedIndexTiming,
  ) {}

  /** The index changed: it is written later. */
  changed(): void {
    const now = this.now();
    if (!this.pending) this.state.firstChangeAt = now;
    this.pending = true;
    this.state.lastChangeAt = now;
    this.arm();
  }

  /** No more writes (the index moved to another worker, or was dropped). */
  stop(): void {
    this.stopped = true;
    this.pending = false;
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }

  private arm(): void {
    if (this.stopped || this.writing || !this.pending) return;
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => this.run(), Math.max(0, nextWriteAt(this.state, this.timing) - this.now()));
  }

  private run(): void {
    this.timer = null;
    if (this.stopped || !this.pending) return;
    this.pending = false;
    this.writing = true;
    const startedAt = this.now();
    void this.write()
      .catch(() => false)
      .then((written) => {
        this.writing = false;
        this.state.lastWriteAt = startedAt;
        this.state.lastWriteMs = this.now() - startedAt;
        // Not written: tried again at the next change, not in a loop against a failing database.
        if (written) this.arm();
      });
  }
}
