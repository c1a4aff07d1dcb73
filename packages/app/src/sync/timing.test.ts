import { expect, test } from "vitest";
import { defaultSyncTiming, retryDelay } from "./timing";

test.each([
  [0, 500],
  [1, 500],
  [2, 1_000],
  [3, 2_000],
  [5, 8_000],
  [6, 10_000],
  [40, 10_000],
  [5_000, 10_000],
])("after %i failed attempts in a row the next one waits %i ms", (failures, ms) => {
  expect(retryDelay(failures, defaultSyncTiming)).toBe(ms);
});
