// One step of the persistence's plan per document update, while writes pile up unanswered (a storage that
// stopped answering while the user types or the mirror imports): each step must cost the same whatever
// the number under way. The reference, timed in the same run, is the edit itself: one character typed
// into a Y.Text and its update encoded, as each keystroke costs already.
// Run: bench/persistence-plan.sh
import { cpus, loadavg } from "node:os";
import * as Y from "yjs";
import { initialPlan, stepPersistence, type Instant, type PlanState } from "../src/store/persistencePlan";

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const load = () => loadavg().map((l) => l.toFixed(2)).join(" ");
console.log(`load average: ${load()} (${cpus().length} cores)`);

const now: Instant = { monotonic: 0, wall: Date.now() };
const opened = stepPersistence(initialPlan, { type: "opened", connection: 1 }, now).state;
const read = stepPersistence(opened, { type: "read", connection: 1, lastKey: null, records: [], docEmpty: true }, now).state;
const loaded = stepPersistence(read, { type: "applied" }, now).state;

/** A plan with `pending` writes under way. */
function withPending(pending: number): PlanState {
  let s = loaded;
  for (let i = 0; i < pending; i++) s = stepPersistence(s, { type: "update" }, now).state;
  return s;
}

/** µs per step for `steps` further updates from a plan with `pending` writes under way. */
function stepCost(pending: number, steps: number): number {
  let s = withPending(pending);
  const t0 = performance.now();
  for (let i = 0; i < steps; i++) s = stepPersistence(s, { type: "update" }, now).state;
  const ms = performance.now() - t0;
  if (s.pending !== pending + steps) throw new Error("the writes under way were miscounted");
  return (ms * 1000) / steps;
}

/** µs per keystroke: one character inserted into a Y.Text and its update taken. */
function keystrokeCost(steps: number): number {
  const doc = new Y.Doc();
  const text = doc.getText("t");
  let bytes = 0;
  doc.on("update", (u: Uint8Array) => (bytes += u.byteLength));
  const t0 = performance.now();
  for (let i = 0; i < steps; i++) text.insert(i, "a");
  const ms = performance.now() - t0;
  if (bytes === 0) throw new Error("no update");
  return (ms * 1000) / steps;
}

const steps = 2000;
const rounds = 7;
keystrokeCost(steps);
stepCost(100, steps); // warm-up
const reference = median(Array.from({ length: rounds }, () => keystrokeCost(steps)));
console.log(`reference: one keystroke into a Y.Text, with its update: ${reference.toFixed(2)} µs`);
for (const pending of [100, 1000, 10_000, 50_000]) {
  const cost = median(Array.from({ length: rounds }, () => stepCost(pending, steps)));
  console.log(
    `plan step for an edit, ${String(pending).padStart(6)} writes under way: ${cost.toFixed(2)} µs` +
      ` (${(cost / reference).toFixed(3)} × the keystroke)`,
  );
}
console.log(`load average after: ${load()}`);
