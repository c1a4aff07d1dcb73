import type { SearchOptions, StoredNotes } from "./noteIndex";
import type { FromWordIndex, IndexedNote, ToWordIndex } from "./searchProtocol";
import { SharedBuild } from "./sharedBuild";
import { TextHandOver } from "./textHandOver";
import { WordIndexMove } from "./workerMove";

export type Hits = ReadonlyArray<{ id: string; score: number }>;

/** The page's side of the word index kept in a worker. */
export interface WordIndexClient {
  /**
   * Asks the worker to take up the index an earlier session stored: `onStored` then gets what it holds, or null
   * (none, or one that could not be trusted: the index is empty). To be asked before anything else is sent.
   */
  load(): void;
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
  /** Sends the records of notes whose title and text the index holds as they are. */
  keep(notes: IndexedNote[]): void;
  /** The ranked hits for `query` over every change sent so far, or null while they are being worked out. */
  answer(query: string, options: SearchOptions): Hits | null;
  /** Change batches sent so far, and of those the ones the worker has indexed. */
  readonly sentBatches: number;
  readonly indexedBatches: number;
}

const keptAnswers = 32;

/**
 * From this many notes a first build is made in a helper worker, stopped once its words are merged into the main
 * worker's index: the texts' garbage goes with the helper's heap instead of staying in the main worker's (see
 * `SharedBuild`). Below it there is little garbage, and starting a worker would cost more.
 */
export const minNotesForHelper = 100;

/**
 * From this many notes a first build is shared out between several helpers. A first search after a restart waits
 * for the whole build: a thousand realistic notes take one helper about a second, four thousand about four, so
 * from here the parts go to helpers side by side. Each helper's heap goes back when it stops.
 */
export const minNotesToShare = 1000;

/**
 * How many workers share the words of a first build: half the cores (the page, the main worker and the rest of
 * the machine keep the others), one to four. With one, the main worker indexes them itself.
 */
export function buildWorkers(cores: number | undefined): number {
  return Math.max(1, Math.min(4, Math.floor((cores || 1) / 2)));
}

const newWorker = () => new Worker(new URL("./searchWorker.ts", import.meta.url), { type: "module" });

/** What the worker tells of its stored index: what it took up (`load`), and each time the stored copy is current. */
export interface StoredIndexEvents {
  onStored?: (notes: StoredNotes | null) => void;
  onSaved?: () => void;
}

/**
 * Starts the worker; `onAnswer` is called when an asked answer arrives, `onFail` once if the worker cannot
 * run (the caller then indexes the words itself), `onRestart` if a first build's helper failed (the index was
 * reset: the caller builds it again, and the main worker then indexes the words itself). Answers null where
 * workers are not available.
 */
export function startWordIndex(
  onAnswer: () => void,
  onFail: () => void,
  onRestart: () => void,
  stored: StoredIndexEvents = {},
): WordIndexClient | null {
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
  /** A helper failed in this page: later builds are made by the main worker alone. */
  let helperFailed = false;
  /** Changes sent since the last reset: part of every answer's key, so an answer is never older than them. */
  let generation = 0;
  const answers = new Map<string, Hits>();
  const asked = new Set<string>();
  /** While the index moves to a fresh worker: the move, and the messages held for whichever worker holds it at the end. */
  let moving: { move: WordIndexMove; held: Array<[ToWordIndex, ArrayBuffer[]]> } | null = null;
  // A long text goes to the worker as bytes, encoded in slices; what is posted meanwhile waits behind it.
  const handOver = new TextHandOver((message, transfer) => {
    if (failed) return;
    if (moving) moving.held.push([message, transfer]);
    else worker.postMessage(message, transfer);
  });
  const post = (message: ToWordIndex, transfer: ArrayBuffer[] = []) => {
    if (!failed) handOver.send(message, transfer);
  };
  /** Once a first build's words are merged: the garbage the merge left goes with the old worker. */
  const renew = () => {
    if (failed || moving) return;
    const held: Array<[ToWordIndex, ArrayBuffer[]]> = [];
    const move = new WordIndexMove(worker, newWorker, (next) => {
      moving = null;
      if (failed) {
        next?.terminate();
        return;
      }
      if (next) {
        worker.terminate();
        listen((worker = next));
      }
      for (const [message, transfer] of held) worker.postMessage(message, transfer);
    });
    moving = { move, held };
  };
  const shared = new SharedBuild(
    post,
    newWorker,
    () => sent++,
    () => {
      helperFailed = true;
      client.reset();
      onRestart();
    },
    renew,
  );
  const fail = () => {
    if (failed) return;
    failed = true;
    handOver.drop();
    moving?.move.giveUp();
    worker.terminate();
    shared.drop();
    onFail();
  };
  const received = ({ data }: MessageEvent<FromWordIndex>) => {
    if (data.type === "movedOut") {
      moving?.move.fromDone();
      return;
    }
    if (data.type === "indexed") {
      if (data.resets === resets) indexed = data.batches;
      return;
    }
    if (data.type === "stored") {
      stored.onStored?.(data.notes);
      return;
    }
    if (data.type === "saved") {
      stored.onSaved?.();
      return;
    }
    if (data.type !== "answer" || !asked.delete(data.key)) return; // from before a reset
    if (answers.size >= keptAnswers) answers.delete(answers.keys().next().value!);
    answers.set(data.key, data.hits);
    onAnswer();
  };
  const listen = (to: Worker) => {
    to.onerror = fail;
    to.onmessageerror = fail;
    to.onmessage = received;
  };
  listen(worker);

  const client: WordIndexClient = {
    load() {
      post({ type: "load" });
    },
    reset() {
      shared.drop();
      post({ type: "reset" });
      resets++;
      sent = 0;
      indexed = 0;
      generation++;
      answers.clear();
      asked.clear();
    },
    beginBuild(count) {
      // Made elsewhere only from an empty index (after a reset), where parts can be merged in note-list order.
      const empty = sent === 0 && shared.idle && !helperFailed;
      shared.begin(count, empty ? helpersFor(count, navigator.hardwareConcurrency) : 0);
    },
    endBuild() {
      shared.end();
      // After the build's merges: from then on the index is stored after changes.
      shared.toMain({ type: "built" });
    },
    send(upserts, removals) {
      if (upserts.length === 0 && removals.length === 0) return;
      generation++;
      if (shared.sharing) {
        if (removals.length > 0) {
          shared.toMain({ type: "changes", upserts: [], removals });
          sent++;
        }
        shared.send(upserts);
        return;
      }
      shared.toMain({ type: "changes", upserts, removals });
      sent++;
    },
    keep(notes) {
      if (notes.length === 0) return;
      generation++;
      shared.toMain({ type: "kept", notes });
      sent++;
    },
    answer(query, options) {
      const key = `${generation}\u0000${options.includeArchived ? 1 : 0}\u0000${query}`;
      const kept = answers.get(key);
      if (kept) return kept;
      if (!asked.has(key)) {
        asked.add(key);
        shared.toMain({ type: "search", key, query, options });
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
  return client;
}

/** How many helpers make a first build of `count` notes into an empty index. */
export function helpersFor(count: number, cores: number | undefined): number {
  if (count >= minNotesToShare) return buildWorkers(cores);
  return count >= minNotesForHelper ? 1 : 0;
}
