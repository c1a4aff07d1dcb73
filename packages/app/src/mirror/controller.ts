import type { MirrorFs } from "./fsApi";
import { mirrorRootName } from "./naming";
import { createPassTimer } from "./passTimer";
import { runMirrorPass, type MirrorPassReport, type MirrorState } from "./pass";
import type { MirrorMemo } from "./passMemo";
import { failureNotice, NoticeMemory, passNotices, type MirrorNotice } from "./notices";
import { loadSyncedDirs, loadSyncedFiles, type KeyValueStorage } from "./records";
import type { MirrorStore } from "./storeApi";

/** When each kind of request runs its pass (ms). */
export const mirrorDelays = {
  change: 800,
  focus: 200,
  visible: 200,
  watcher: 400,
  startup: 300,
  now: 0,
  rerun: 400,
} as const;

/**
 * The longest a request waits for its pass (ms), however often later requests postpone it: under steady
 * typing the pass still comes, and a file left behind by a moved note doesn't stay on disk for long.
 */
export const mirrorMaxWait = 3000;

export interface MirrorControllerDeps {
  /** loads the file-system module (on demand: the first pass or the watcher) */
  loadFs: () => Promise<MirrorFs>;
  store: MirrorStore;
  /**
   * Settles once the workspace has loaded from its local persistence; no pass runs before. Resolving to
   * false says the load failed, so the workspace may lack notes the records remember.
   */
  whenLoaded: () => Promise<boolean | void>;
  /** calls back on every change to the workspace maps the mirror follows */
  observeWorkspace: (onChange: () => void) => void;
  storage: KeyValueStorage;
  /** hashes and note index kept between passes, following the workspace's changes */
  memo?: MirrorMemo;
  /** the window and document whose focus and visibility request passes; absent in tests */
  win?: Pick<Window, "addEventListener">;
  doc?: Pick<Document, "addEventListener" | "visibilityState">;
  warn?: (message: string, error: unknown) => void;
  /**
   * what the user is told: each condition once, when a pass first finds it, with the keys of every
   * condition still holding (a notice whose condition cleared can go)
   */
  notify?: (fresh: MirrorNotice[], holding: ReadonlySet<string>) => void;
  /** the clock the maximum wait is measured on (ms) */
  clock?: () => number;
  /** after each completed pass, with the page-clock time (ms) at which the pass itself started */
  onPass?: (report: MirrorPassReport, startedAt: number) => void;
}

export interface MirrorController {
  start(): void;
  schedule(delay?: number): void;
  syncNow(): void;
  /** what the timer runs; exposed so tests can await a pass */
  runScheduledPass(): Promise<void>;
  readonly state: MirrorState;
  isRunning(): boolean;
}

/**
 * The mirror's scheduling: one timer turns every request into a pass, the last request deciding when but
 * never later than `mirrorMaxWait` after the first request not yet served, and passes never overlap (a request
 * during a pass makes one more pass follow it).
 */
export function createMirrorController(deps: MirrorControllerDeps): MirrorController {
  const warn = deps.warn ?? ((message, error) => console.warn(message, error));
  const state: MirrorState = {
    files: loadSyncedFiles(deps.storage),
    dirs: loadSyncedDirs(deps.storage),
    foldCase: null,
  };
  let mirrorRunning = false;
  let mirrorRerun = false;
  /** when the oldest request no pass has started for yet was made; null when none waits */
  let waitingSince: number | null = null;
  const clock = deps.clock ?? (() => Date.now());
  const timer = createPassTimer(() => void runScheduledPass(), clock);
  const told = new NoticeMemory();
  const tell = (fresh: MirrorNotice[]) => deps.notify?.(fresh, told.holding());
  let started = false;
  let recordsDistrusted = false;
  let passesDone = 0;
  // The hidden files a crash left are swept before the session's first pass and after a pass that failed.
  let sweepDue = true;
  let fsModule: Promise<MirrorFs> | null = null;
  const loadFs = () => (fsModule ??= deps.loadFs().catch((e) => {
    fsModule = null;
    throw e;
  }));

  function schedule(delay: number = mirrorDelays.change): void {
    const now = clock();
    waitingSince ??= now;
    timer.set(now + Math.max(0, Math.min(delay, waitingSince + mirrorMaxWait - now)));
  }

  async function runScheduledPass(): Promise<void> {
    if (mirrorRunning) {
      mirrorRerun = true;
      return;
    }
    mirrorRunning = true;
    // Every request made so far is served by this pass; one made from now on waits for the next.
    waitingSince = null;
    try {
      // A partly loaded workspace would make every recorded file look like a note removed here.
      if ((await deps.whenLoaded()) === false && !recordsDistrusted) {
        // Read against a workspace that didn't load, the records would turn every missing note into a file
        // to delete. Without them, files are only compared and brought back; nothing is removed on their word.
        recordsDistrusted = true;
        state.files.clear();
        state.dirs.clear();
        state.recordsSaved = false;
      }
      const fs = await loadFs();
      const startedAt = performance.now();
      const sweep = sweepDue;
      sweepDue = false;
      const report = await runMirrorPass({ fs, store: deps.store, state, storage: deps.storage, memo: deps.memo, sweep });
      if (report.leftovers && "failed" in report.leftovers) {
        warn("Miroir Markdown : nettoyage des fichiers cachés impossible", report.leftovers.failed);
      }
      // A root folder that was replaced took the live watch with it: watch the new one.
      if (report.rootNew && watching && passesDone > 0) void startWatcher();
      passesDone++;
      // A file another program changed while the pass acted was left alone: the next pass reads it, even
      // should the watch have missed that save.
      if (report.changedMeanwhile > 0) mirrorRerun = true;
      tell(told.fresh(passNotices(report)));
      deps.onPass?.(report, startedAt);
    } catch (error) {
      sweepDue = true;
      warn("Miroir Markdown : synchro impossible", error);
      tell(told.failed(failureNotice(error)));
    } finally {
      mirrorRunning = false;
      if (mirrorRerun) {
        mirrorRerun = false;
        schedule(mirrorDelays.rerun);
      }
    }
  }

  let watching = false;
  let unwatch: (() => void) | null = null;

  async function startWatcher(): Promise<void> {
    watching = true;
    try {
      const fs = await loadFs();
      await fs.mkdir(mirrorRootName, { recursive: true }).catch(() => undefined);
      const stop = await fs.watch(mirrorRootName, () => schedule(mirrorDelays.watcher), { recursive: true });
      unwatch?.();
      unwatch = stop;
    } catch (error) {
      warn("Miroir Markdown : surveillance en direct indisponible", error);
    }
  }

  function start(): void {
    if (started) return;
    started = true;
    deps.observeWorkspace(() => schedule(mirrorDelays.change));
    deps.win?.addEventListener("focus", () => schedule(mirrorDelays.focus));
    const doc = deps.doc;
    doc?.addEventListener("visibilitychange", () => {
      if (doc.visibilityState === "visible") schedule(mirrorDelays.visible);
    });
    void startWatcher();
    schedule(mirrorDelays.startup);
  }

  return {
    start,
    schedule,
    syncNow: () => schedule(mirrorDelays.now),
    runScheduledPass,
    state,
    isRunning: () => mirrorRunning,
  };
}
