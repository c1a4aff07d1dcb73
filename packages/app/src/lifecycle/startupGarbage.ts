/**
 * The page's engine collects its garbage as the page allocates. What the start-up's large work leaves behind
 * (the stored workspace decoded, every note read for the search index, the Markdown folder's first pass: about
 * 100 MB at 4,000 notes) would then stay resident for as long as the page rests. Once that work is over, the
 * desktop host is asked once for a full collection, when the user pauses: it holds the page for a moment.
 */

export interface StartupWork {
  /** Settles once the stored notes are loaded and on screen. */
  drawn: Promise<void>;
  /** The search index's first build is done. */
  indexBuilt(): boolean;
  /** The Markdown folder's first pass is done (never, where no folder is mirrored: see `mirrorBoundMs`). */
  mirrorPassed(): boolean;
  /** When the user last pressed a key or a pointer button (ms, on the `now` clock). */
  lastInputAt(): number;
  now(): number;
  wait(ms: number): Promise<void>;
  /** Asks for the collection; settles once it is made or refused. */
  collect(): Promise<unknown>;
}

export const startupGarbageTiming = {
  pollMs: 1000,
  /** The user's pause before the collection. */
  quietMs: 2000,
  /** How long a first folder pass is waited for after the first view (a page may mirror no folder). */
  mirrorBoundMs: 120_000,
  /** Past this, the collection is made whatever is still running: the garbage is there either way. */
  giveUpMs: 600_000,
};

/** Waits for the start-up's work to end and the user to pause, then asks for one collection; answers whether it did. */
export async function collectAfterStartup(work: StartupWork, timing = startupGarbageTiming): Promise<boolean> {
  await work.drawn;
  const start = work.now();
  for (;;) {
    const waited = work.now() - start;
    const done = work.indexBuilt() && (work.mirrorPassed() || waited >= timing.mirrorBoundMs);
    const quiet = work.now() - work.lastInputAt() >= timing.quietMs;
    if ((done && quiet) || waited >= timing.giveUpMs) break;
    await work.wait(timing.pollMs);
  }
  try {
    await work.collect();
    return true;
  } catch {
    return false; // an older host without the command: the engine keeps its own pace
  }
}

/** The page's own start-up work and input, for `collectAfterStartup`. */
export function pageStartupWork(
  drawn: Promise<void>,
  indexBuilt: () => boolean,
  mirrorPassed: () => boolean,
  collect: () => Promise<unknown>,
): StartupWork {
  let lastInput = -Infinity;
  const heard = () => {
    lastInput = performance.now();
  };
  for (const type of ["keydown", "pointerdown", "wheel"]) window.addEventListener(type, heard, { capture: true, passive: true });
  return {
    drawn,
    indexBuilt,
    mirrorPassed,
    lastInputAt: () => lastInput,
    now: () => performance.now(),
    wait: (ms) => new Promise((ok) => setTimeout(ok, ms)),
    collect,
  };
}
