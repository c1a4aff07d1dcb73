import type { LayoutAnswer, LayoutRequest } from "./layoutProtocol";

/** A layout worker: `lay` starts a run (dropping any earlier one), `cancel` drops the current run. */
export interface LayoutClient {
  /** False when the worker has failed: the caller lays out itself. */
  lay(request: Omit<LayoutRequest, "run">, onAnswer: (answer: LayoutAnswer) => void): boolean;
  cancel(): void;
  stop(): void;
}

/**
 * Starts the worker; null where workers are not available (the view then lays out on its own thread).
 * `onFail` is called once if the worker cannot run, with the run it was stepping if any.
 */
export function startLayoutWorker(onFail: (running: boolean) => void): LayoutClient | null {
  if (typeof Worker === "undefined") return null;
  let worker: Worker;
  try {
    worker = new Worker(new URL("./layoutWorker.ts", import.meta.url), { type: "module" });
  } catch {
    return null;
  }
  let run = 0;
  let listener: ((answer: LayoutAnswer) => void) | null = null;
  let failed = false;
  let running = false;
  worker.onmessage = (e: MessageEvent<LayoutAnswer>) => {
    if (e.data.run !== run) return;
    if (e.data.done) running = false;
    listener?.(e.data);
  };
  worker.onerror = () => {
    if (failed) return;
    failed = true;
    worker.terminate();
    onFail(running && listener !== null);
  };
  return {
    lay(request, onAnswer) {
      if (failed) return false;
      run += 1;
      running = true;
      listener = onAnswer;
      worker.postMessage({ ...request, run } satisfies LayoutRequest);
      return true;
    },
    cancel() {
      if (failed) return;
      run += 1;
      running = false;
      listener = null;
      // A cold, empty run: the worker ends the one it was stepping at its next slice.
      worker.postMessage({ run, nodes: [], edges: [], alpha: 0 } satisfies LayoutRequest);
    },
    stop() {
      run += 1;
      listener = null;
      worker.terminate();
    },
  };
}
