import { describe, expect, test } from "vitest";
import { storeBeforeQuit, type QuitSteps } from "./quitFlush";

/** Steps that log when they start and end; `failing` ones reject. */
function steps(failing: (keyof QuitSteps)[] = []): { steps: QuitSteps; log: string[]; finish: (name: keyof QuitSteps) => void } {
  const log: string[] = [];
  const pending = new Map<keyof QuitSteps, () => void>();
  const step = (name: keyof QuitSteps) => () =>
    new Promise<void>((ok, fail) => {
      log.push(`${name} started`);
      pending.set(name, () => {
        log.push(`${name} done`);
        if (failing.includes(name)) fail(new Error(name));
        else ok();
      });
    });
  return {
    log,
    steps: { flushWorkspace: step("flushWorkspace"), closeWorkspace: step("closeWorkspace"), captureHistory: step("captureHistory"), closeHistory: step("closeHistory") },
    finish: (name) => pending.get(name)!(),
  };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe("storing before the window goes", () => {
  test("each database closes only after its writes, and the answer waits for both", async () => {
    const s = steps();
    let answered = false;
    const done = storeBeforeQuit(s.steps).then(() => (answered = true));
    await tick();
    expect(s.log).toEqual(["flushWorkspace started", "captureHistory started"]); // side by side
    s.finish("flushWorkspace");
    await tick();
    expect(s.log.at(-1)).toBe("closeWorkspace started");
    s.finish("closeWorkspace");
    await tick();
    expect(answered).toBe(false); // the history's last captures are still being written
    s.finish("captureHistory");
    await tick();
    s.finish("closeHistory");
    await done;
    expect(s.log).toEqual([
      "flushWorkspace started", "captureHistory started", "flushWorkspace done", "closeWorkspace started",
      "closeWorkspace done", "captureHistory done", "closeHistory started", "closeHistory done",
    ]);
  });

  test("a failing history neither holds back nor stops the workspace, and the answer still comes", async () => {
    const s = steps(["captureHistory"]);
    const done = storeBeforeQuit(s.steps);
    await tick();
    s.finish("captureHistory");
    await tick();
    expect(s.log.at(-1)).toBe("closeHistory started"); // closed even so
    s.finish("closeHistory");
    s.finish("flushWorkspace");
    await tick();
    s.finish("closeWorkspace");
    await expect(done).resolves.toBeUndefined();
  });
});
