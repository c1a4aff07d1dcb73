import type { MirrorFs } from "./fsApi";
import { mirrorRootName } from "./naming";
import { createPassTimer } from "./passTimer";
import { runMirrorPass, type MirrorPassReport, type MirrorState } from "./pass";
import type { MirrorMemo } from "./passMemo";
import { failureNotice, failureReason, NoticeMemory, passNotices, stallNotice, type MirrorNotice, type StallReason } from "./notices";
import { loadSyncedDirs, loadSyncedFiles, type KeyValueStorage } from "./records";
import { StallWatch, type Moment } from "./stallWatch";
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

/**
 * How long past the maximum wait a change may still wait for a completed pass before the user is told that
 * the folder no longer follows (ms): a pass that started on time has this long to end (a pass over ten
 * thousand new files takes a few seconds).
 */
export const mirrorStallGrace = 3000;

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
  /** the monotonic clock the waits are measured on (ms); the page's performance clock unless given */
  clock?: () => number;
  /** the wall clock, only to tell the user since when the folder waits */
  wallClock?: () => number;
  /** after each completed pass, with the page-clock time (ms) at which the pass itself started */
  onPass?: (report: MirrorPassReport, startedAt: number) => void;
}

export interface MirrorController {
  start(): void;
  schedule(delay?: number): void;
  syncNow(): void;
  /** what the timer runs; exposed so tests can await a pass */
  runScheduledPass(): Promise<void>;
  /**
   * Writes what the app changed to the folder now (the window is about to go): settles once a pass that
   * started after this call has ended, or after `limitMs` at the latest.
   */
  writeOutNow(limitMs: number): Promise<void>;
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
  const clock = deps.clock ?? (() => performance.now());
  const wallClock = deps.wallClock ?? (() => Date.now());
  /** when the oldest request no pass has started for yet was made; null when none waits */
  let waitingSince: Moment | null = null;
  /** where the pass under way is: none, waiting for the workspace to load, or at work */
  let phase: "idle" | "loading" | "working" = "idle";
  let lastFailure: string | null = null;
  const timer = createPassTimer(() => void runScheduledPass(), clock);
  const told = new NoticeMemory();
  const tell = (fresh: MirrorNotice[]) => deps.notify?.(fresh, told.holding());
  const stall = new StallWatch(clock, mirrorMaxWait + mirrorStallGrace, (since) => {
    const reason = stallReason();
    const fresh = told.raise(stallNotice(new Date(since.wall), reason));
    if (fresh.length > 0) warn("Miroir Markdown : synchronisation en attente", reason);
    tell(fresh);
  });
  /** passes ended, completed or failed */
  let passesEnded = 0;
  let endWaiters: { after: number; done: () => void }[] = [];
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
    waitingSince ??= { at: now, wall: wallClock() };
    stall.waiting(waitingSince);
    timer.set(now + Math.max(0, Math.min(delay, waitingSince.at + mirrorMaxWait - now)));
  }

  function stallReason(): StallReason {
    if (phase === "loading") return { kind: "loading" };
    if (phase === "working") return { kind: "running" };
    if (lastFailure !== null) return { kind: "failing", error: lastFailure };
    return { kind: "not-started" };
  }

  async function runScheduledPass(): Promise<void> {
    if (mirrorRunning) {
      mirrorRerun = true;
      return;
    }
    mirrorRunning = true;
    // Every request made so far is served by this pass; one made from now on waits for the next.
    waitingSince = null;
    phase = "loading";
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
      phase = "working";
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
      // A file another program changed while the pass acted was left alone, or the pass read for as long as
      // it may: the next pass reads the rest, even should the watch have missed a save.
      if (report.changedMeanwhile > 0 || report.readsDeferred > 0) mirrorRerun = true;
      lastFailure = null;
      stall.completed(waitingSince);
      tell(told.fresh(passNotices(report)));
      deps.onPass?.(report, startedAt);
    } catch (error) {
      sweepDue = true;
      warn("Miroir Markdown : synchro impossible", error);
      lastFailure = failureReason(error);
      tell(told.failed(failureNotice(error)));
    } finally {
      mirrorRunning = false;
      phase = "idle";
      passesEnded++;
      const ended = endWaiters.filter((w) => w.after <= passesEnded);
      endWaiters = endWaiters.filter((w) => w.after > passesEnded);
      for (const w of ended) w.done();
      if (mirrorRerun) {
        mirrorRerun = false;
        // Someone waits for the writes (the window is going): no delay for the pass that makes them.
        schedule(endWaiters.length > 0 ? mirrorDelays.now : mirrorDelays.rerun);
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

  function writeOutNow(limitMs: number): Promise<void> {
    // A pass under way may have planned its writes before the last edits: the one after it makes them.
    const after = passesEnded + (mirrorRunning ? 2 : 1);
    schedule(mirrorDelays.now);
    return new Promise((resolve) => {
      const limit = setTimeout(resolve, limitMs);
      endWaiters.push({ after, done: () => (clearTimeout(limit), resolve()) });
    });
  }

  return {
    start,
    schedule,
    writeOutNow,
    syncNow: () => schedule(mirrorDelays.now),
    runScheduledPass,
    state,
    isRunning: () => mirrorRunning,
  };
}
