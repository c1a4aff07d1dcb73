import { describe, expect, it } from "vitest";
import { PREFERRED_TRIM_SIZE } from "y-indexeddb";
import {
  initialPlan,
  LOOSE_BYTES_LIMIT,
  mergeDue,
  stepPersistence,
  type Instant,
  type PersistenceEffect,
  type PersistenceEvent,
  type PlanState,
  type StoredRecordInfo,
} from "./persistencePlan";

// Events and effects written short, so that each row reads as what happens and what the page then does.
const small = (n: number): StoredRecordInfo[] => Array.from({ length: n }, () => ({ size: 100, bytes: true }));
const E = {
  start: { type: "start" } as PersistenceEvent,
  opened: (connection: number): PersistenceEvent => ({ type: "opened", connection }),
  openFailed: (error: "quota" | "connection" = "connection", retryInMs = 5000): PersistenceEvent => ({ type: "openFailed", error, retryInMs }),
  read: (connection: number, records = small(3), docEmpty = true): PersistenceEvent => ({
    type: "read",
    connection,
    lastKey: records.length > 0 ? records.length - 1 : null,
    records,
    docEmpty,
  }),
  readFailed: (connection: number): PersistenceEvent => ({ type: "readFailed", connection, error: "connection" }),
  applied: { type: "applied" } as PersistenceEvent,
  editWhileApplying: { type: "editWhileApplying" } as PersistenceEvent,
  update: { type: "update" } as PersistenceEvent,
  /** whether the write held the whole document is filled in by `play`, from the effect that issued it */
  committed: (write: number): PersistenceEvent => ({ type: "committed", write, whole: false }),
  refused: (write: number, error: "quota" | "request" | "connection"): PersistenceEvent => ({ type: "refused", write, error }),
  lost: (connection: number): PersistenceEvent => ({ type: "lost", connection }),
  rest: { type: "rest" } as PersistenceEvent,
  compactRead: (connection: number, lastKey: number): PersistenceEvent => ({ type: "compactRead", connection, lastKey }),
  compacted: (connection: number, records: number): PersistenceEvent => ({ type: "compacted", connection, records }),
  compactFailed: (connection: number): PersistenceEvent => ({ type: "compactFailed", connection, error: "connection" }),
  letGo: { type: "letGo" } as PersistenceEvent,
  reopen: (untilOpen: boolean): PersistenceEvent => ({ type: "reopen", untilOpen }),
  destroy: { type: "destroy" } as PersistenceEvent,
  stallCheck: { type: "stallCheck" } as PersistenceEvent,
};

/** Time passing between two events: both clocks move on, the wall one `wallStep` further (set by hand). */
interface Passing {
  passes: number;
  wallStep?: number;
}
const after = (passes: number, wallStep = 0): Passing => ({ passes, wallStep });
type Row = PersistenceEvent | Passing;

/** Where the rows' wall clock starts: 16 December 2026, 14:05:00 UTC. */
const wallStart = Date.UTC(2026, 11, 16, 14, 5);

function show(e: PersistenceEffect): string {
  switch (e.type) {
    case "open":
      return `open after ${e.afterMs}${e.patient ? "" : " once"}`;
    case "load":
      return `load #${e.connection}`;
    case "write":
      return `write ${e.write}${e.full ? " whole" : ""}`;
    case "compact":
      return `compact #${e.connection} from ${e.from}`;
    case "replace":
      return `replace #${e.connection} write ${e.write} below ${e.below}`;
    case "status":
      return `status ${e.state}${e.failure ? ` ${e.failure}` : ""}${e.since === null ? "" : ` since ${new Date(e.since).toISOString().slice(11, 19)}`}`;
    case "stallTimer":
      return `stall timer ${e.afterMs}`;
    case "cancelStallTimer":
      return "no stall timer";
    case "writing":
      return e.writing ? "writing" : "written";
    default:
      return e.type;
  }
}

/**
 * Steps through the events as the I/O part does, telling of each commit whether its write was whole, and
 * each event when it came (time stands still unless a row lets some pass).
 */
function play(rows: readonly Row[], from: PlanState = initialPlan): { state: PlanState; effects: string[] } {
  let state = from;
  const effects: string[] = [];
  const whole = new Set<number>();
  let now: Instant = { monotonic: 0, wall: wallStart };
  for (const event of rows) {
    if ("passes" in event) {
      now = { monotonic: now.monotonic + event.passes, wall: now.wall + event.passes + (event.wallStep ?? 0) };
      continue;
    }
    const step = stepPersistence(state, event.type === "committed" ? { ...event, whole: whole.has(event.write) } : event, now);
    state = step.state;
    for (const e of step.effects) {
      if ((e.type === "write" && e.full) || e.type === "replace") whole.add(e.write);
      effects.push(show(e));
    }
  }
  return { state, effects };
}

/** A page whose stored records (three small ones, keys 0 to 2) were read through connection #1. */
const loaded = play([E.opened(1), E.read(1), E.applied]).state;
/** The same, with its records spread over many medium ones: a merge is due at the next rest. */
const loose = play([E.opened(1), E.read(1, Array.from({ length: 40 }, () => ({ size: 40_000, bytes: true }))), E.applied]).state;

describe("the persistence's plan, without any database", () => {
  it("loading: the records are read, applied, and only then are updates listened to", () => {
    expect(play([E.opened(1)]).effects).toEqual(["load #1"]);
    expect(play([E.opened(1), E.read(1)]).effects).toEqual(["load #1", "applyStored"]);
    expect(play([E.opened(1), E.read(1), E.applied]).effects).toEqual(["load #1", "applyStored", "listen", "status ready", "synced"]);
    // Edits made before loading ended are stored first, whole, before the stored records are applied.
    expect(play([E.opened(1), E.read(1, small(3), false), E.applied]).effects).toEqual([
      "load #1", "writing", "stall timer 15000", "write 0 whole", "applyStored", "listen", "status ready", "synced",
    ]);
    expect(loaded).toMatchObject({ readUpTo: 3, records: 3, recordsAtLoad: 3, state: "ready", loaded: true });
    // The records go in slice by slice: an edit between two slices is listened to, and stored, at once.
    expect(play([E.opened(1), E.read(1), E.editWhileApplying, E.update, E.applied]).effects).toEqual([
      "load #1", "applyStored", "listen", "writing", "stall timer 15000", "write 0", "status ready", "synced",
    ]);
    // Records spread over many medium ones are merged at the first rest once they are in.
    expect(play([E.opened(1), E.read(1, Array.from({ length: 40 }, () => ({ size: 40_000, bytes: false }))), E.applied]).effects).toEqual([
      "load #1", "applyStored", "listen", "scheduleRest", "status ready", "synced",
    ]);
  });

  it.each([
    [
      "the connection lost while the records are applied: they are read once, and the whole written once they are in",
      [E.opened(1), E.read(1, small(3), false), E.lost(1), E.opened(2), E.applied, E.committed(1)],
      [
        "load #1", "writing", "stall timer 15000", "write 0 whole", "applyStored", "close", "written", "no stall timer", "listen", "status failed unavailable",
        "open after 0", "writing", "stall timer 15000", "write 1 whole", "synced", "progress", "written", "no stall timer", "status ready",
      ],
      { connection: 2, loaded: true, state: "ready" },
    ],
    [
      "the connection lost while the records are applied, not back yet: settled only once they are in, as failed",
      [E.opened(1), E.read(1), E.lost(1), E.applied, E.opened(2)],
      ["load #1", "applyStored", "close", "listen", "status failed unavailable", "open after 0", "synced", "writing", "stall timer 15000", "write 0 whole"],
      { connection: 2, loaded: true, state: "failed" },
    ],
  ] as const)("%s", (_, events, effects, state) => {
    const got = play(events);
    expect(got.effects).toEqual(effects);
    expect(got.state).toMatchObject(state);
  });

  it.each([
    // name, events after loading, expected effects, expected state (part)
    ["an edit is appended as it is", [E.update, E.committed(0)], ["writing", "stall timer 15000", "write 0", "progress", "written", "no stall timer"], { state: "ready", records: 4 }],
    [
      "a write refused for space: said so, the connection kept, the next write whole",
      [E.update, E.refused(0, "quota"), E.update, E.committed(1)],
      ["writing", "stall timer 15000", "write 0", "progress", "written", "no stall timer", "status failed full", "writing", "stall timer 15000", "write 1 whole", "progress", "written", "no stall timer", "status ready"],
      { state: "ready", connection: 1, gapUpTo: null },
    ],
    [
      "a write refused for its data: said so, the connection kept",
      [E.update, E.refused(0, "request"), E.update],
      ["writing", "stall timer 15000", "write 0", "progress", "written", "no stall timer", "status failed unavailable", "writing", "stall timer 15000", "write 1 whole"],
      { state: "failed", connection: 1 },
    ],
    [
      "a write aborted otherwise: taken for a lost connection, opened again, the whole written",
      [E.update, E.refused(0, "connection"), E.update, E.opened(2), E.committed(1)],
      [
        "writing", "stall timer 15000", "write 0", "progress", "written", "no stall timer", "status failed unavailable", "close", "open after 0",
        "writing", "stall timer 15000", "write 1 whole", "progress", "written", "no stall timer", "status ready",
      ],
      { state: "ready", connection: 2 },
    ],
    [
      "the connection lost during a write: the write no longer counts, the edits made meanwhile land whole",
      [E.update, E.lost(1), E.update, E.opened(2), E.committed(0), E.committed(1)],
      [
        "writing", "stall timer 15000", "write 0", "close", "written", "no stall timer", "status failed unavailable", "open after 0",
        "writing", "stall timer 15000", "write 1 whole", "progress", "progress", "written", "no stall timer", "status ready",
      ],
      { state: "ready", connection: 2, pending: 0 },
    ],
    [
      "a write that never answers: later ones queue behind it, nothing said saved, nothing given up",
      [E.update, E.update, E.update],
      ["writing", "stall timer 15000", "write 0", "write 1", "write 2"],
      { state: "ready", pending: 3 },
    ],
    [
      "a write that never answers, then the connection lost: written again whole through the next",
      [E.update, E.lost(1), E.opened(2)],
      ["writing", "stall timer 15000", "write 0", "close", "written", "no stall timer", "status failed unavailable", "open after 0", "writing", "stall timer 15000", "write 1 whole"],
      { state: "failed", connection: 2, pending: 1, lostBelow: 1 },
    ],
    [
      "a whole write closes only the gaps opened before it was issued",
      [E.update, E.refused(0, "quota"), E.update, E.update, E.refused(2, "quota"), E.committed(1)],
      [
        "writing", "stall timer 15000", "write 0", "progress", "written", "no stall timer", "status failed full", "writing", "stall timer 15000", "write 1 whole", "write 2 whole",
        "progress", "progress", "written", "no stall timer",
      ],
      { state: "failed", gapUpTo: 2 },
    ],
    [
      "connections lost again and again without a write getting through: opened later each time",
      [E.lost(1), E.opened(2), E.lost(2), E.opened(3), E.lost(3)],
      [
        "close", "status failed unavailable", "open after 0", "writing", "stall timer 15000", "write 0 whole",
        "close", "written", "no stall timer", "open after 200", "writing", "stall timer 15000", "write 1 whole", "close", "written", "no stall timer", "open after 500",
      ],
      { losses: 3, connection: null },
    ],
    [
      "a connection opened again that is refused: tried again once the storage's pause has passed",
      [E.lost(1), E.openFailed("connection", 4200), E.opened(2)],
      ["close", "status failed unavailable", "open after 0", "open after 4200", "writing", "stall timer 15000", "write 0 whole"],
      { connection: 2, reconnecting: false },
    ],
    [
      "a late word from a lost connection changes nothing",
      [E.lost(1), E.lost(1), E.readFailed(1), E.compactRead(1, 9)],
      ["close", "status failed unavailable", "open after 0"],
      { connection: null, opening: true },
    ],
    [
      "given up while its files are set aside: edits wait in the document, then land whole",
      [E.letGo, E.update, E.opened(2), E.reopen(true), E.opened(3)],
      ["close", "close", "open after 0", "writing", "stall timer 15000", "write 0 whole"],
      { connection: 3, heldBack: false },
    ],
    [
      "destroyed: nothing more is written, and a connection that opens late is closed",
      [E.destroy, E.update, E.opened(2), E.lost(1)],
      ["cancelRest", "unlisten", "close", "close"],
      { destroyed: true, connection: null },
    ],
  ] as const)("%s", (_, events, effects, state) => {
    const got = play(events, loaded);
    expect(got.effects).toEqual(effects);
    expect(got.state).toMatchObject(state);
  });

  it.each([
    // name, rows after loading (events and time passing), expected effects, expected state (part)
    [
      "writes unanswered past the deadline: told, with the time since which none answered; nothing given up",
      [E.update, after(5000), E.update, after(10_000), E.stallCheck],
      ["writing", "stall timer 15000", "write 0", "write 1", "stall timer 15000", "status ready stalled since 14:05:00"],
      { state: "ready", failure: "stalled", pending: 2, connection: 1, stalledSince: wallStart },
    ],
    [
      "a commit clears the warning; those still under way get their full time from it, then are told again",
      [E.update, E.update, after(15_000), E.stallCheck, after(2000), E.committed(0), after(13_000), E.stallCheck, after(2000), E.stallCheck],
      [
        "writing", "stall timer 15000", "write 0", "write 1", "stall timer 15000", "status ready stalled since 14:05:00",
        "progress", "status ready", "stall timer 2000", "stall timer 15000", "status ready stalled since 14:05:17",
      ],
      { failure: "stalled", pending: 1, stalledSince: wallStart + 17_000 },
    ],
    [
      "the wall clock set back an hour meanwhile: told at the monotonic deadline, the time as the wall clock reads now",
      [E.update, after(14_000, -3_600_000), E.stallCheck, after(1000), E.stallCheck],
      ["writing", "stall timer 15000", "write 0", "stall timer 1000", "stall timer 15000", "status ready stalled since 13:05:00"],
      { failure: "stalled", stalledSince: wallStart - 3_600_000 },
    ],
    [
      "the wall clock set forward an hour and the timer ringing early: nothing told before the monotonic deadline",
      [E.update, after(1000, 3_600_000), E.stallCheck, after(13_999), E.stallCheck, after(1), E.stallCheck],
      [
        "writing", "stall timer 15000", "write 0", "stall timer 14000", "stall timer 1", "stall timer 15000",
        "status ready stalled since 15:05:00",
      ],
      { failure: "stalled", stalledSince: wallStart + 3_600_000 },
    ],
    [
      "writes answered in time: the timer finds none under way, nothing told",
      [E.update, after(14_000), E.committed(0), after(1000), E.stallCheck],
      ["writing", "stall timer 15000", "write 0", "progress", "written", "no stall timer"],
      { failure: null, waitingSince: null },
    ],
    [
      "a refusal after a stall: the storage answered, its own failure is told instead",
      [E.update, E.update, after(15_000), E.stallCheck, E.refused(0, "quota")],
      ["writing", "stall timer 15000", "write 0", "write 1", "stall timer 15000", "status ready stalled since 14:05:00", "progress", "status failed full"],
      { state: "failed", failure: "full", stalledSince: null, pending: 1, waitingSince: 15_000 },
    ],
    [
      "a failure told already is not hidden by a stall after it",
      [E.update, E.refused(0, "quota"), E.update, after(15_000), E.stallCheck],
      [
        "writing", "stall timer 15000", "write 0", "progress", "written", "no stall timer", "status failed full",
        "writing", "stall timer 15000", "write 1 whole", "stall timer 15000",
      ],
      { state: "failed", failure: "full" },
    ],
    [
      "the connection lost during a stall: its writes no longer count, the whole through the next is watched anew",
      [E.update, after(15_000), E.stallCheck, E.lost(1), E.opened(2), after(14_000), E.stallCheck],
      [
        "writing", "stall timer 15000", "write 0", "stall timer 15000", "status ready stalled since 14:05:00",
        "close", "written", "no stall timer", "status failed unavailable", "open after 0", "writing", "stall timer 15000", "write 1 whole",
        "stall timer 1000",
      ],
      { state: "failed", failure: "unavailable", connection: 2, pending: 1 },
    ],
    [
      "destroyed while writes are under way: the timer goes with it",
      [E.update, E.destroy, after(15_000), E.stallCheck],
      ["writing", "stall timer 15000", "write 0", "no stall timer", "cancelRest", "unlisten", "close"],
      { destroyed: true, failure: null },
    ],
  ] as const)("%s", (_, rows, effects, state) => {
    const got = play(rows, loaded);
    expect(got.effects).toEqual(effects);
    expect(got.state).toMatchObject(state);
  });

  it.each([
    // name, events after a load that found loose records, expected effects, expected state (part)
    [
      "merged at rest: the records read are replaced by the whole document",
      [E.rest, E.compactRead(1, 39), E.compacted(1, 1), E.committed(0)],
      ["compact #1 from 40", "apply", "writing", "stall timer 15000", "replace #1 write 0 below 40", "progress", "written", "no stall timer"],
      { records: 1, compacting: null, compactDue: false, readUpTo: 40 },
    ],
    [
      "another page's records, added since this one read, are applied before the merge deletes them",
      [E.rest, E.compactRead(1, 44)],
      ["compact #1 from 40", "apply", "writing", "stall timer 15000", "replace #1 write 0 below 45"],
      { readUpTo: 45 },
    ],
    [
      "updates arriving during the merge are written as usual, above what it deletes",
      [E.rest, E.update, E.compactRead(1, 40), E.update, E.compacted(1, 3)],
      ["compact #1 from 40", "writing", "stall timer 15000", "write 0", "apply", "replace #1 write 1 below 41", "write 2"],
      { records: 3, pending: 3 },
    ],
    [
      "the connection closed during the merge: nothing deleted, the whole written through the next",
      [E.rest, E.lost(1), E.compactRead(1, 39), E.compactFailed(1), E.opened(2)],
      ["compact #1 from 40", "close", "status failed unavailable", "open after 0", "writing", "stall timer 15000", "write 0 whole"],
      { connection: 2, compacting: null, compactDue: true },
    ],
    [
      "a merge that fails to read: said so, and tried again at a later rest",
      [E.compactFailed(1), E.rest, E.compactFailed(1)],
      ["compact #1 from 40", "status failed unavailable", "compact #1 from 40"],
      { compactDue: true, compacting: null, state: "failed" },
    ],
  ] as const)("%s", (_, events, effects, state) => {
    const got = play(events[0] === E.rest ? events : [E.rest, ...events], loose);
    expect(got.effects).toEqual(effects);
    expect(got.state).toMatchObject(state);
  });

  it.each([
    ["opening refused", [E.openFailed()], ["open after 0 once", "listen", "status failed unavailable", "synced"], { recordsAtLoad: null }],
    ["opening refused for space", [E.openFailed("quota")], ["open after 0 once", "listen", "status failed full", "synced"], {}],
    [
      "opening refused: edits stay in the document until one more try loads the records, then land whole",
      [E.openFailed(), E.update, E.reopen(false), E.opened(1), E.read(1, small(2), false), E.applied, E.committed(0)],
      [
        "open after 0 once", "listen", "status failed unavailable", "synced", "open after 0 once", "load #1",
        "writing", "stall timer 15000", "write 0 whole", "applyStored", "progress", "written", "no stall timer", "status ready",
      ],
      { recordsAtLoad: 2, loaded: true, state: "ready" },
    ],
    ["one more try refused too: no further one", [E.openFailed(), E.reopen(false), E.openFailed()], ["open after 0 once", "listen", "status failed unavailable", "synced", "open after 0 once"], { opening: false }],
    [
      "opened but unreadable: said so, and later edits are written whole",
      [E.opened(1), E.readFailed(1), E.update, E.committed(0)],
      ["open after 0 once", "load #1", "listen", "status failed unavailable", "synced", "writing", "stall timer 15000", "write 0 whole", "progress", "written", "no stall timer", "status ready"],
      { loaded: false, state: "ready" },
    ],
    ["nothing is written before the records are in", [E.update, E.opened(1), E.update], ["open after 0 once", "load #1"], { nextWrite: 0 }],
  ] as const)("at start: %s", (_, events, effects, state) => {
    const got = play([{ type: "reopen", untilOpen: false }, ...events], { ...initialPlan, opening: false });
    expect(got.effects).toEqual(effects);
    expect(got.state).toMatchObject(state);
  });

  it.each([
    // name, rows from the page's start (events and time passing), expected effects, expected state (part)
    [
      "an opening unanswered past the deadline: told, still loading, with the time since which it waits",
      [E.start, after(15_000), E.stallCheck],
      ["open after 0 once", "stall timer 15000", "status loading notLoaded since 14:05:00"],
      { state: "loading", failure: "notLoaded", stalledSince: wallStart, settled: false },
    ],
    [
      "a first read unanswered past the deadline: told the same way",
      [E.start, after(3000), E.opened(1), after(12_000), E.stallCheck],
      ["open after 0 once", "stall timer 15000", "load #1", "status loading notLoaded since 14:05:00"],
      { state: "loading", failure: "notLoaded", connection: 1 },
    ],
    [
      "the load completing after the warning clears it",
      [E.start, after(15_000), E.stallCheck, E.opened(1), E.read(1), E.applied],
      ["open after 0 once", "stall timer 15000", "status loading notLoaded since 14:05:00", "load #1", "no stall timer", "applyStored", "listen", "status ready", "synced"],
      { state: "ready", failure: null, stalledSince: null, loadingSince: null },
    ],
    [
      "edits made meanwhile are written once read; the warning stays until the stored records are in",
      [E.start, after(15_000), E.stallCheck, E.opened(1), E.read(1, small(3), false), E.committed(0), E.applied],
      [
        "open after 0 once", "stall timer 15000", "status loading notLoaded since 14:05:00", "load #1", "no stall timer",
        "writing", "stall timer 15000", "write 0 whole", "applyStored", "progress", "written", "no stall timer", "listen", "status ready", "synced",
      ],
      { state: "ready", failure: null, pending: 0 },
    ],
    [
      "the load completing before the deadline: the timer goes, a late ring tells nothing",
      [E.start, after(5000), E.opened(1), after(5000), E.read(1), E.applied, after(5000), E.stallCheck],
      ["open after 0 once", "stall timer 15000", "load #1", "no stall timer", "applyStored", "listen", "status ready", "synced"],
      { state: "ready", failure: null, loadingSince: null },
    ],
    [
      "the wall clock set back an hour meanwhile: told at the monotonic deadline, the time as the wall clock reads now",
      [E.start, after(14_000, -3_600_000), E.stallCheck, after(1000), E.stallCheck],
      ["open after 0 once", "stall timer 15000", "stall timer 1000", "status loading notLoaded since 13:05:00"],
      { state: "loading", failure: "notLoaded", stalledSince: wallStart - 3_600_000 },
    ],
    [
      "the wall clock set forward an hour and the timer ringing early: nothing told before the monotonic deadline",
      [E.start, after(1000, 3_600_000), E.stallCheck, after(13_999), E.stallCheck, after(1), E.stallCheck],
      ["open after 0 once", "stall timer 15000", "stall timer 14000", "stall timer 1", "status loading notLoaded since 15:05:00"],
      { state: "loading", failure: "notLoaded", stalledSince: wallStart + 3_600_000 },
    ],
    [
      "an opening refused after the warning: its own failure is told instead, and the load settles",
      [E.start, after(15_000), E.stallCheck, E.openFailed()],
      ["open after 0 once", "stall timer 15000", "status loading notLoaded since 14:05:00", "listen", "status failed unavailable", "no stall timer", "synced"],
      { state: "failed", failure: "unavailable", settled: true, loadingSince: null },
    ],
    [
      "destroyed while the opening is awaited: the timer goes with it",
      [E.start, E.destroy, after(15_000), E.stallCheck],
      ["open after 0 once", "stall timer 15000", "no stall timer", "cancelRest", "unlisten", "close"],
      { destroyed: true, failure: null, loadingSince: null },
    ],
  ] as const)("at start, a storage that does not answer: %s", (_, rows, effects, state) => {
    const got = play(rows);
    expect(got.effects).toEqual(effects);
    expect(got.state).toMatchObject(state);
  });

  it("records reaching y-indexeddb's trim count are merged at the next rest", () => {
    const many = play([E.opened(1), E.read(1, small(PREFERRED_TRIM_SIZE - 1)), E.applied]).state;
    expect(play([E.update], many).effects).toEqual(["writing", "stall timer 15000", "write 0", "scheduleRest"]);
    expect(play([E.update, E.rest], many).effects.at(-1)).toBe(`compact #1 from ${PREFERRED_TRIM_SIZE - 1}`);
    expect(play([E.update, E.rest], loaded).effects).toEqual(["writing", "stall timer 15000", "write 0"]);
    // A rest that comes while a merge runs starts no second one: it waits for the next rest.
    expect(play([E.update, E.rest, E.update, E.rest], many).effects.slice(5)).toEqual(["write 1", "scheduleRest", "scheduleRest"]);
  });

  it.each([
    ["a few small records", false, small(5)],
    ["one large merged record", false, [{ size: 30 * LOOSE_BYTES_LIMIT, bytes: false }]],
    ["many medium records", true, Array.from({ length: 40 }, () => ({ size: 40_000, bytes: false }))],
    ["a large record in byte form, left by the stock class", true, [{ size: LOOSE_BYTES_LIMIT, bytes: true }]],
    ["a large record beside small ones", false, [{ size: 30 * LOOSE_BYTES_LIMIT, bytes: false }, ...small(20)]],
  ] as const)("a merge is due after loading %s: %s", (_, due, records) => {
    expect(mergeDue(records)).toBe(due);
  });
});
