import { describe, expect, test, vi } from "vitest";
import {
  editedAfterFlushEvent, flushedEvent, flushProgressEvent, maxLateEditReports, maxStoreRounds, quitResponder,
  storeBeforeQuit, type QuitSteps,
} from "./quitFlush";

/** Steps held until finished by the test; logs when they start and end; `failing` ones reject. */
function fakeSteps(failing: ("flushWorkspace" | "captureHistory")[] = []) {
  const log: string[] = [];
  const pending = new Map<string, () => void>();
  const editListeners = new Set<() => void>();
  const settledListeners = new Set<() => void>();
  const step = (name: "flushWorkspace" | "captureHistory") => () =>
    new Promise<void>((ok, fail) => {
      log.push(`${name} started`);
      pending.set(name, () => {
        pending.delete(name);
        log.push(`${name} done`);
        if (failing.includes(name)) fail(new Error(name));
        else ok();
      });
    });
  const steps: QuitSteps = {
    flushWorkspace: step("flushWorkspace"),
    captureHistory: step("captureHistory"),
    onEdit: (l) => (editListeners.add(l), () => editListeners.delete(l)),
    onWriteSettled: (l) => (settledListeners.add(l), () => settledListeners.delete(l)),
  };
  return {
    log,
    steps,
    finish: async (...names: string[]) => {
      for (const n of names) pending.get(n)!();
      await tick();
    },
    edit: () => editListeners.forEach((l) => l()),
    writeSettled: () => settledListeners.forEach((l) => l()),
    running: () => [...pending.keys()].sort(),
  };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe("storing before the window goes", () => {
  test("the workspace and the history are stored side by side, and the answer waits for both", async () => {
    const s = fakeSteps();
    let answered = false;
    const done = storeBeforeQuit(s.steps).then(() => (answered = true));
    await tick();
    expect(s.running()).toEqual(["captureHistory", "flushWorkspace"]);
    await s.finish("flushWorkspace");
    expect(answered).toBe(false); // the history's last captures are still being written
    await s.finish("captureHistory");
    await done;
    expect(answered).toBe(true);
  });

  test("a failing step neither holds back nor stops the other, and the answer still comes", async () => {
    for (const failing of ["flushWorkspace", "captureHistory"] as const) {
      const s = fakeSteps([failing]);
      const done = storeBeforeQuit(s.steps);
      await s.finish("captureHistory", "flushWorkspace");
      await expect(done).resolves.toBeUndefined();
    }
  });

  test("an edit that arrives while storing is stored by another round before the answer", async () => {
    const s = fakeSteps();
    let answered = false;
    const done = storeBeforeQuit(s.steps).then(() => (answered = true));
    await tick();
    s.edit(); // keys still on their way to the page
    await s.finish("flushWorkspace", "captureHistory");
    expect(answered).toBe(false);
    expect(s.running()).toEqual(["captureHistory", "flushWorkspace"]); // the second round
    await s.finish("flushWorkspace", "captureHistory");
    await done;
    expect(s.log.filter((l) => l === "flushWorkspace started")).toHaveLength(2);
  });

  test("the Markdown folder gets the last edits in the first round, and what its pass changed is stored after", async () => {
    const s = fakeSteps();
    const mirrorWrites: string[] = [];
    const steps: QuitSteps = {
      ...s.steps,
      writeMirror: async () => {
        mirrorWrites.push("written");
        s.edit(); // the pass brought a file's edit into a note
      },
    };
    const done = storeBeforeQuit(steps);
    await tick();
    await s.finish("flushWorkspace", "captureHistory");
    expect(s.running()).toEqual(["captureHistory", "flushWorkspace"]); // the pass's change is stored too
    await s.finish("flushWorkspace", "captureHistory");
    await done;
    expect(mirrorWrites).toEqual(["written"]);
  });

  test("edits that never stop (a busy sync) still get an answer after a bounded number of rounds", async () => {
    const s = fakeSteps();
    let answered = false;
    const done = storeBeforeQuit(s.steps).then(() => (answered = true));
    for (let round = 0; round < maxStoreRounds; round++) {
      await tick();
      s.edit();
      await s.finish("flushWorkspace", "captureHistory");
    }
    await done;
    expect(answered).toBe(true);
    expect(s.log.filter((l) => l === "flushWorkspace started")).toHaveLength(maxStoreRounds);
  });
});

describe("answering the host", () => {
  function responder() {
    const s = fakeSteps();
    const sent: string[] = [];
    let clock = 0;
    const onRequest = quitResponder((e) => sent.push(e), s.steps, () => clock);
    return { s, sent, onRequest, advance: (ms: number) => (clock += ms) };
  }

  test("answers once stored, however often asked meanwhile, and reports progress as writes settle", async () => {
    const { s, sent, onRequest, advance } = responder();
    s.edit(); // before any request: nothing to report
    onRequest();
    onRequest(); // asked again while storing: the same store answers
    await tick();
    expect(sent).toEqual([flushProgressEvent]);
    s.writeSettled(); // within the same quarter second: not reported again
    advance(300);
    s.writeSettled();
    expect(sent).toEqual([flushProgressEvent, flushProgressEvent]);
    await s.finish("flushWorkspace", "captureHistory");
    expect(sent.at(-1)).toBe(flushedEvent);
    expect(sent.filter((e) => e === flushedEvent)).toHaveLength(1);
    expect(s.log.filter((l) => l === "flushWorkspace started")).toHaveLength(1);
  });

  test("an edit after the answer tells the host, once, and the next request stores it and answers again", async () => {
    const { s, sent, onRequest, advance } = responder();
    onRequest();
    await s.finish("flushWorkspace", "captureHistory");
    expect(sent.at(-1)).toBe(flushedEvent);
    s.edit();
    s.edit(); // more keys before the host asks again: told once
    expect(sent.filter((e) => e === editedAfterFlushEvent)).toHaveLength(1);
    advance(1000);
    onRequest();
    await tick();
    expect(s.running()).toEqual(["captureHistory", "flushWorkspace"]);
    s.edit(); // during that store: the store itself takes it, no report
    expect(sent.filter((e) => e === editedAfterFlushEvent)).toHaveLength(1);
    await s.finish("flushWorkspace", "captureHistory");
    await s.finish("flushWorkspace", "captureHistory");
    expect(sent.filter((e) => e === flushedEvent)).toHaveLength(2);
    expect(sent.at(-1)).toBe(flushedEvent);
  });

  test("progress goes on being reported when the wall clock is set back during the quit", async () => {
    vi.useFakeTimers({ toFake: ["Date", "performance"] });
    try {
      const s = fakeSteps();
      const sent: string[] = [];
      quitResponder((e) => sent.push(e), s.steps)();
      vi.setSystemTime(Date.now() - 3_600_000);
      vi.advanceTimersByTime(300);
      s.writeSettled();
      expect(sent).toEqual([flushProgressEvent, flushProgressEvent]);
    } finally {
      vi.useRealTimers();
    }
  });

  test("late edits are reported a bounded number of times", async () => {
    const { s, sent, onRequest } = responder();
    for (let i = 0; i < maxLateEditReports + 3; i++) {
      onRequest();
      await s.finish("flushWorkspace", "captureHistory");
      s.edit();
    }
    expect(sent.filter((e) => e === editedAfterFlushEvent)).toHaveLength(maxLateEditReports);
  });
});
