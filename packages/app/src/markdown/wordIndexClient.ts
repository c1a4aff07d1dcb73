import type { SearchOptions } from "./noteIndex";
import { wordBuffers, type FromWordIndex, type IndexedNote, type ToWordIndex } from "./searchProtocol";
import type { ExportedWords } from "./wordPostings";

export type Hits = ReadonlyArray<{ id: string; score: number }>;

/** The page's side of the word index kept in a worker. */
export interface WordIndexClient {
  /** Empties the index (a new build follows). */
  reset(): void;
  /**
   * Starts a first build of `count` notes, sent next through `send` in note-list order until `endBuild`:
   * their words may be shared out between helper workers and merged into the index's at the end.
   */
  beginBuild(count: number): void;
  endBuild(): void;
  /** Sends changed and removed notes; later answers include them. */
  send(upserts: Array<[IndexedNote, string]>, removals: string[]): void;
  /** The ranked hits for `query` over every change sent so far, or null while they are being worked out. */
  answer(query: string, options: SearchOptions): Hits | null;
  /** Change batches sent so far, and of those the ones the worker has indexed. */
  readonly sentBatches: number;
  readonly indexedBatches: number;
}

const keptAnswers = 32;

/** Below this many notes a first build stays in one worker: starting more would cost more than it saves. */
export const minNotesToShare = 2000;

/**
 * How many workers share the words of a first build: half the cores (the page, the main worker and the rest of
 * the machine keep the others), one to four. With one, the main worker indexes them itself.
 */
export function buildWorkers(cores: number | undefined): number {
  return Math.max(1, Math.min(4, Math.floor((cores || 1) / 2)));
}

const newWorker = () => new Worker(new URL("./searchWorker.ts", import.meta.url), { type: "module" });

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
 * Starts the worker; `onAnswer` is called when an asked answer arrives, `onFail` once if the worker cannot
 * run (the caller then indexes the words itself). Answers null where workers are not available.
 */
export function startWordIndex(onAnswer: () => void, onFail: () => void): WordIndexClient | null {
  if (typeof Worker === "undefined") return null;
  let worker: Worker;
  try {
    worker = newWorker();
  } catch {
    return null;
  }
  let failed = false;
  let sent = 0;
  let indexed = 0;
  let resets = 0;
  /** Changes sent since the last reset: part of every answer's key, so an answer is never older than them. */
  let generation = 0;
  const answers = new Map<string, Hits>();
  const asked = new Set<string>();
  let build: Build | null = null;
  /** The helpers of the last build whose words the main worker still has to merge, in note-list order. */
  let merging: Helper[] = [];
  /** Messages for the main worker held until those merges are sent: they come after them. */
  let held: ToWordIndex[] | null = null;

  const post = (message: ToWordIndex, transfer: ArrayBuffer[] = []) => {
    if (!failed) worker.postMessage(message, transfer);
  };
  const toMain = (message: ToWordIndex) => {
    if (held) held.push(message);
    else post(message);
  };
  const drain = () => {
    while (merging.length > 0 && (merging[0].words || merging[0].failed)) {
      const helper = merging.shift()!;
      if (helper.words) post({ type: "merge", words: helper.words }, wordBuffers(helper.words));
      else post({ type: "unshard", part: helper.part });
      helper.words = null;
    }
    if (merging.length > 0 || !held) return;
    const queued = held;
    held = null;
    for (const message of queued) post(message);
  };
  const stop = (helper: Helper) => {
    helper.worker?.terminate();
    helper.worker = null;
  };
  const dropHelpers = () => {
    for (const helper of [...(build?.helpers ?? []), ...merging]) {
      helper.dropped = true;
      stop(helper);
    }
    build = null;
    merging = [];
    held = null;
  };
  const startHelper = (part: number): Helper => {
    const helper: Helper = { part, worker: newWorker(), words: null, failed: false, dropped: false };
    const helperFailed = () => {
      if (helper.dropped || helper.failed || helper.words) return;
      helper.failed = true;
      stop(helper);
      drain();
    };
    helper.worker!.onerror = helperFailed;
    helper.worker!.onmessageerror = helperFailed;
    helper.worker!.onmessage = ({ data }: MessageEvent<FromWordIndex>) => {
      if (helper.dropped || helper.failed || data.type !== "words") return;
      helper.words = data.words;
      stop(helper);
      drain();
    };
    return helper;
  };
  const fail = () => {
    if (failed) return;
    failed = true;
    worker.terminate();
    dropHelpers();
    onFail();
  };
  worker.onerror = fail;
  worker.onmessageerror = fail;
  worker.onmessage = ({ data }: MessageEvent<FromWordIndex>) => {
    if (data.type === "indexed") {
      if (data.resets === resets) indexed = data.batches;
      return;
    }
    if (data.type !== "answer" || !asked.delete(data.key)) return; // from before a reset
    if (answers.size >= keptAnswers) answers.delete(answers.keys().next().value!);
    answers.set(data.key, data.hits);
    onAnswer();
  };

  /** Asks the helpers before the `n`-th for their words: their parts are complete. */
  const handOver = (job: Build, n: number) => {
    for (; job.handedOver < n; job.handedOver++) {
      const helper = job.helpers[job.handedOver];
      helper.worker?.postMessage({ type: "handOver" } satisfies ToWordIndex);
      merging.push(helper);
      sent++;
    }
    drain();
  };

  /**
   * Sends a build's notes: their words to the helper of their part (consecutive parts of the note list, one
   * per helper), and the notes themselves to the main worker, which holds the index the words are merged into.
   */
  const sendShared = (job: Build, upserts: Array<[IndexedNote, string]>) => {
    const parts = job.helpers.length;
    const partOf = (position: number) => Math.min(parts - 1, Math.floor((position * parts) / job.count));
    let start = 0;
    while (start < upserts.length) {
      const part = partOf(job.taken + start);
      let end = start + 1;
      while (end < upserts.length && partOf(job.taken + end) === part) end++;
      const run = upserts.slice(start, end);
      handOver(job, part);
      job.helpers[part].worker?.postMessage({ type: "changes", upserts: run, removals: [] } satisfies ToWordIndex);
      toMain({ type: "elsewhere", part: job.helpers[part].part, upserts: run });
      sent++;
      start = end;
    }
    job.taken += upserts.length;
  };

  return {
    reset() {
      dropHelpers();
      post({ type: "reset" });
      resets++;
      sent = 0;
      indexed = 0;
      generation++;
      answers.clear();
      asked.clear();
    },
    beginBuild(count) {
      // Shared out only from an empty index (after a reset), where parts can be merged in note-list order.
      const empty = sent === 0 && !build && merging.length === 0;
      const workers = empty && count >= minNotesToShare ? buildWorkers(navigator.hardwareConcurrency) : 1;
      const helpers: Helper[] = [];
      try {
        for (let part = 1; workers > 1 && part <= workers; part++) helpers.push(startHelper(part));
      } catch {
        // As many helpers as could start share the words out.
      }
      build = { count, taken: 0, helpers, handedOver: 0 };
    },
    endBuild() {
      const job = build;
      build = null;
      if (!job || job.helpers.length === 0) return;
      held = [];
      handOver(job, job.helpers.length);
    },
    send(upserts, removals) {
      if (upserts.length === 0 && removals.length === 0) return;
      generation++;
      if (build && build.helpers.length > 0) {
        if (removals.length > 0) {
          toMain({ type: "changes", upserts: [], removals });
          sent++;
        }
        sendShared(build, upserts);
        return;
      }
      toMain({ type: "changes", upserts, removals });
      sent++;
    },
    answer(query, options) {
      const key = `${generation}\u0000${options.includeArchived ? 1 : 0}\u0000${query}`;
      const kept = answers.get(key);
      if (kept) return kept;
      if (!asked.has(key)) {
        asked.add(key);
        toMain({ type: "search", key, query, options });
      }
      return null;
    },
    get sentBatches() {
      return sent;
    },
    get indexedBatches() {
      return indexed;
    },
  };
}
