import { wordBuffers, type FromWordIndex, type IndexedNote, type ToWordIndex } from "./searchProtocol";
import type { ExportedWords } from "./wordPostings";

/** A worker indexing the words of one part of a first build, until it hands them over. */
interface Helper {
  part: number;
  worker: Worker | null;
  words: ExportedWords | null;
  /** It failed (its part is then indexed by the main worker), or it was dropped by a reset. */
  failed: boolean;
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
 * The helpers of a first build shared out between workers, and the order of what the main worker is sent
 * meanwhile: a part's words are merged in note-list order, and later messages wait until they are.
 */
export class SharedBuild {
  private build: Build | null = null;
  /** The helpers of the last build whose words the main worker still has to merge, in note-list order. */
  private merging: Helper[] = [];
  /** Messages for the main worker held until those merges are sent: they come after them. */
  private held: ToWordIndex[] | null = null;

  /**
   * `post` sends to the main worker, `newWorker` starts a helper, `counted` is called for each message that
   * changes the main worker's index.
   */
  constructor(
    private readonly post: (message: ToWordIndex, transfer?: ArrayBuffer[]) => void,
    private readonly newWorker: () => Worker,
    private readonly counted: () => void,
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

  /** Starts a build of `count` notes shared between `workers` helpers (none when one: the main worker indexes). */
  begin(count: number, workers: number): void {
    const helpers: Helper[] = [];
    try {
      for (let part = 1; workers > 1 && part <= workers; part++) helpers.push(this.startHelper(part));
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
   * Sends a build's notes: their words to the helper of their part (consecutive parts of the note list, one
   * per helper), and the notes themselves to the main worker, which holds the index the words are merged into.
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
      this.toMain({ type: "elsewhere", part: job.helpers[part].part, upserts: run });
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
    while (this.merging.length > 0 && (this.merging[0].words || this.merging[0].failed)) {
      const helper = this.merging.shift()!;
      if (helper.words) this.post({ type: "merge", words: helper.words }, wordBuffers(helper.words));
      else this.post({ type: "unshard", part: helper.part });
      helper.words = null;
    }
    if (this.merging.length > 0 || !this.held) return;
    const queued = this.held;
    this.held = null;
    for (const message of queued) this.post(message);
  }

  private stop(helper: Helper): void {
    helper.worker?.terminate();
    helper.worker = null;
  }

  private startHelper(part: number): Helper {
    const helper: Helper = { part, worker: this.newWorker(), words: null, failed: false, dropped: false };
    const helperFailed = () => {
      if (helper.dropped || helper.failed || helper.words) return;
      helper.failed = true;
      this.stop(helper);
      this.drain();
    };
    helper.worker!.onerror = helperFailed;
    helper.worker!.onmessageerror = helperFailed;
    helper.worker!.onmessage = ({ data }: MessageEvent<FromWordIndex>) => {
      if (helper.dropped || helper.failed || data.type !== "words") return;
      helper.words = data.words;
      this.stop(helper);
      this.drain();
    };
    return helper;
  }
}
