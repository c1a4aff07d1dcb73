import type { LayoutAnswer, LayoutRequest } from "./layoutProtocol";

/** A layout worker: `lay` starts a run (dropping any earlier one), `cancel` drops the current run. */
export interface LayoutClient {
  lay(request: Omit<LayoutRequest, "run">, onAnswer: (answer: LayoutAnswer) => void): void;
  cancel(): void;
  stop(): void;
}

/** Starts the worker; null where workers are not available (the view then lays out on its own thread). */
export function startLayoutWorker(): LayoutClient | null {
  if (typeof Worker === "undefined") return null;
  let worker: Worker;
  try {
    worker = new Worker(new URL("./layoutWorker.ts", import.meta.url), { type: "module" });
  } catch {
    return null;
  }
  let run = 0;
  let listener: ((answer: LayoutAnswer) => void) | null = null;
  worker.onmessage = (e: MessageEvent<LayoutAnswer>) => {
    if (e.data.run === run) listener?.(e.data);
  };
  return {
    lay(request, onAnswer) {
      run += 1;
      listener = onAnswer;
      worker.postMessage({ ...request, run } satisfies LayoutRequest);
    },
    cancel() {
      run += 1;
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
