import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import { unitWaitLimitMs } from "./patience";

// The engine's collector, reachable without a command-line flag: set the flag, then take `gc` from a
// fresh context, which is created with it.
setFlagsFromString("--expose-gc");
const collect = runInNewContext("gc") as () => void;

/**
 * How many of `refs` still point at a live object after full collections, collecting until none does or
 * the suite's wait bound has passed. A WeakRef keeps its object until the job that made or read it ends,
 * so each collection runs in a task of its own.
 */
export async function stillAlive(refs: readonly WeakRef<object>[]): Promise<number> {
  const until = performance.now() + unitWaitLimitMs;
  for (;;) {
    await new Promise((resolve) => setTimeout(resolve, 0));
    collect();
    const alive = refs.filter((r) => r.deref() !== undefined).length;
    if (alive === 0 || performance.now() > until) return alive;
  }
}

/**
 * jsdom's selector engine keeps the last node it walked and the last focus event it saw; both move to a
 * node of their own here, so that only the page's own references can keep a removed view alive.
 */
export function forgetLastNodes(): void {
  const other = document.body.appendChild(document.createElement("input"));
  other.focus();
  document.body.querySelector("input:focus");
  other.remove();
}
