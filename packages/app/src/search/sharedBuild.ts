import type { ExportedPart } from "./noteIndex";
import { partBuffers, type FromWordIndex, type IndexedNote, type ToWordIndex } from "./searchProtocol";

/** A worker indexing the words of one part of a first build, until it hands them over. */
interface Helper {
  worker: Worker | null;
  words: ExportedPart | null;
  /** Dropped by a reset or by another helper's failure: nothing it sends is taken. */
  dropped: boolean;
}

interface Build {
  count: number;
  /** Notes sent so far. */
  taken: number;
  helpers: Helper[];
  /** Helpers asked for their words so far (the first ones). */
  handedOver: number;
}

/**
 * The helpers of a first build made outside the main worker, and the order of what the main worker is sent
 * meanwhile: a part's words are merged in note-list order, and later messages wait until they are.
 *
 * The main worker's engine collects old garbage only once its heap has grown enough, which a worker at rest
 * never does: every text of a first build it took in would stay in its memory. A helper's whole heap goes back
 * when it is stopped, so the texts go to helpers only, and the main worker takes in the notes and the merged
 * words (and then hands its index to a fresh worker, see workerMove.ts).
 */
export class SharedBuild {
  private build: Build | null = null;
  /** The helpers of the last build whose words the main worker still has to merge, in note-list order. */
  private merging: Helper[] = [];
  /** Messages for the main worker held until those merges are sent: they come after them. */
  private held: ToWordIndex[] | null = null;

  /**
   * `post` sends to the main worker, `newWorker` starts a helper, `counted` is called for each message that
   * changes the main worker's index, `failed` once a helper fails: every helper is then stopped, and the
   * build must start again (its notes' words will not all come). `merged` is called once every helper's words
   * of a build were sent to the main worker.
   */
  constructor(
    private readonly post: (message: ToWordIndex, transfer?: ArrayBuffer[]) => void,
    private readonly newWorker: () => Worker,
    private readonly counted: () => void,
    private readonly failed: () => void,
    private readonly merged: () => void = () => {},
  ) {}

  /** No build is being shared out and no helper's words are awaited. */
  get idle(): boolean {
    return !this.build && this.merging.length === 0;
  }

  /** A build is being shared out: its notes go through `send`. */
  get sharing(): boolean {
    return this.build !== null && this.build.helpers.length > 0;
  }

  /** Sends to the main worker, after any merges still awaited. */
  toMain(message: ToWordIndex): void {
    if (this.held) this.held.push(message);
    else this.post(message);
  }

  /** Starts a build of `count` notes shared between `workers` helpers (none: the main worker indexes them). */
  begin(count: number, workers: number): void {
    const helpers: Helper[] = [];
    try {
      while (helpers.length < workers) helpers.push(this.startHelper());
    } catch {
      // As many helpers as could start share the words out.
    }
    this.build = { count, taken: 0, helpers, handedOver: 0 };
  }

  end(): void {
    const job = this.build;
    this.build = null;
    if (!job || job.helpers.length === 0) return;
    this.held = [];
    this.handOver(job, job.helpers.length);
  }

  /**
   * Sends a build's notes: with their texts to the helper of their part (consecutive parts of the note list, one
   * per helper), and without them to the main worker, which holds the index the words are merged into.
   */
  send(upserts: Array<[IndexedNote, string]>): void {
    const job = this.build!;
    const parts = job.helpers.length;
    const partOf = (position: number) => Math.min(parts - 1, Math.floor((position * parts) / job.count));
    let start = 0;
    while (start < upserts.length) {
      const part = partOf(job.taken + start);
      let end = start + 1;
      while (end < upserts.length && partOf(job.taken + end) === part) end++;
      const run = upserts.slice(start, end);
      this.handOver(job, part);
      job.helpers[part].worker?.postMessage({ type: "changes", upserts: run, removals: [] } satisfies ToWordIndex);
      this.toMain({ type: "elsewhere", notes: run.map(([note]) => note) });
      this.counted();
      start = end;
    }
    job.taken += upserts.length;
  }

  /** Stops every helper and forgets the build (a reset follows). */
  drop(): void {
    for (const helper of [...(this.build?.helpers ?? []), ...this.merging]) {
      helper.dropped = true;
      this.stop(helper);
    }
    this.build = null;
    this.merging = [];
    this.held = null;
  }

  /** Asks the helpers before the `n`-th for their words: their parts are complete. */
  private handOver(job: Build, n: number): void {
    for (; job.handedOver < n; job.handedOver++) {
      const helper = job.helpers[job.handedOver];
      helper.worker?.postMessage({ type: "handOver" } satisfies ToWordIndex);
      this.merging.push(helper);
      this.counted();
    }
    this.drain();
  }

  private drain(): void {
    while (this.merging[0]?.words) {
      const helper = this.merging.shift()!;
      this.post({ type: "merge", part: helper.words! }, partBuffers(helper.words!));
      helper.words = null;
    }
    if (this.merging.length > 0 || !this.held) return;
    const queued = this.held;
    this.held = null;
    for (const message of queued) this.post(message);
    this.merged();
  }

  private stop(helper: Helper): void {
    helper.worker?.terminate();
    helper.worker = null;
  }

  private startHelper(): Helper {
    const helper: Helper = { worker: this.newWorker(), words: null, dropped: false };
    const helperFailed = () => {
      if (helper.dropped || helper.words) return;
      this.drop();
      this.failed();
    };
    helper.worker!.onerror = helperFailed;
    helper.worker!.onmessageerror = helperFailed;
    helper.worker!.onmessage = ({ data }: MessageEvent<FromWordIndex>) => {
      if (helper.dropped || data.type !== "words") return;
      helper.words = data.part;
      this.stop(helper);
      this.drain();
    };
    return helper;
  }
}
