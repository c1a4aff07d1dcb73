import { describe, expect, test } from "vitest";
import { collectAfterStartup, startupGarbageTiming, type StartupWork } from "./startupGarbage";

interface Script {
  /** When the index's build ends, the folder's pass ends (never if absent), and when keys were pressed (ms). */
  builtAt: number;
  passedAt?: number;
  inputs?: number[];
  refuse?: boolean;
}

/** Start-up work on a clock that moves only when the page waits; answers when the collection was asked for. */
async function run(script: Script): Promise<{ collectedAt: number[]; answered: boolean }> {
  let now = 0;
  const collectedAt: number[] = [];
  const work: StartupWork = {
    drawn: Promise.resolve(),
    indexBuilt: () => now >= script.builtAt,
    mirrorPassed: () => script.passedAt !== undefined && now >= script.passedAt,
    lastInputAt: () => Math.max(-Infinity, ...(script.inputs ?? []).filter((t) => t <= now)),
    now: () => now,
    wait: async (ms) => {
      now += ms;
    },
    collect: async () => {
      collectedAt.push(now);
      if (script.refuse) throw new Error("Command collect_garbage not found");
    },
  };
  const answered = await collectAfterStartup(work);
  return { collectedAt, answered };
}

const { quietMs, mirrorBoundMs, giveUpMs } = startupGarbageTiming;

describe("the start-up's garbage is collected once its work is over and the user pauses", () => {
  test.each<[string, Script, number]>([
    ["after the index's build and the folder's pass, whichever ends last", { builtAt: 5_000, passedAt: 9_000 }, 9_000],
    ["not while the user types: at the first pause", { builtAt: 3_000, passedAt: 3_000, inputs: [2_500, 4_000, 5_000] }, 5_000 + quietMs],
    ["where no folder is mirrored, once the pass is no longer waited for", { builtAt: 1_000 }, mirrorBoundMs],
    ["whatever still runs, past the longest wait", { builtAt: Infinity, passedAt: 0 }, giveUpMs],
    ["even while the user keeps typing, past the longest wait", { builtAt: 0, passedAt: 0, inputs: Array.from({ length: 700 }, (_, i) => i * 1000) }, giveUpMs],
  ])("%s", async (_name, script, at) => {
    const { collectedAt, answered } = await run(script);
    expect(collectedAt).toEqual([at]);
    expect(answered).toBe(true);
  });

  test("a host without the command leaves the page as it was", async () => {
    const { collectedAt, answered } = await run({ builtAt: 0, passedAt: 0, refuse: true });
    expect(collectedAt).toEqual([0]);
    expect(answered).toBe(false);
  });
});
