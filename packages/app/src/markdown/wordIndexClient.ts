import type { SearchOptions } from "./noteIndex";
import type { FromWordIndex, IndexedNote, ToWordIndex } from "./searchProtocol";

export type Hits = ReadonlyArray<{ id: string; score: number }>;

/** The page's side of the word index kept in a worker. */
export interface WordIndexClient {
  /** Empties the index (a new build follows). */
  reset(): void;
  /** Sends changed and removed notes; later answers include them. */
  send(upserts: Array<[IndexedNote, string]>, removals: string[]): void;
  /** The ranked hits for `query` over every change sent so far, or null while they are being worked out. */
  answer(query: string, options: SearchOptions): Hits | null;
  /** Change batches sent so far, and of those the ones the worker has indexed. */
  readonly sentBatches: number;
  readonly indexedBatches: number;
}

const keptAnswers = 32;

/**
 * Starts the worker; `onAnswer` is called when an asked answer arrives, `onFail` once if the worker cannot
 * run (the caller then indexes the words itself). Answers null where workers are not available.
 */
export function startWordIndex(onAnswer: () => void, onFail: () => void): WordIndexClient | null {
  if (typeof Worker === "undefined") return null;
  let worker: Worker;
  try {
    worker = new Worker(new URL("./searchWorker.ts", import.meta.url), { type: "module" });
  } catch {
    return null;
  }
  let failed = false;
  let sent = 0;
  let indexed = 0;
  /** Changes sent since the last reset: part of every answer's key, so an answer is never older than them. */
  let generation = 0;
  const answers = new Map<string, Hits>();
  const asked = new Set<string>();
  const post = (message: ToWordIndex) => {
    if (!failed) worker.postMessage(message);
  };
  const fail = () => {
    if (failed) return;
    failed = true;
    worker.terminate();
    onFail();
  };
  worker.onerror = fail;
  worker.onmessageerror = fail;
  worker.onmessage = ({ data }: MessageEvent<FromWordIndex>) => {
    if (data.type === "indexed") {
      indexed = data.batches;
      return;
    }
    if (!asked.delete(data.key)) return; // from before a reset
    if (answers.size >= keptAnswers) answers.delete(answers.keys().next().value!);
    answers.set(data.key, data.hits);
    onAnswer();
  };
  return {
    reset() {
      post({ type: "reset" });
      generation++;
      answers.clear();
      asked.clear();
    },
    send(upserts, removals) {
      if (upserts.length === 0 && removals.length === 0) return;
      post({ type: "changes", upserts, removals });
      sent++;
      generation++;
    },
    answer(query, options) {
      const key = `${generation}\u0000${options.includeArchived ? 1 : 0}\u0000${query}`;
      const kept = answers.get(key);
      if (kept) return kept;
      if (!asked.has(key)) {
        asked.add(key);
        post({ type: "search", key, query, options });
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
