import { describe, expect, test } from "vitest";
import { defaultSignInPacing, pacingNotice, signInDelay } from "./signInPacing";

const s = 1000;
const hour = 3600 * s;

describe("the pause before a password sign-in", () => {
  test.each([
    ["none before", [], 0, 0],
    ["one a moment ago", [0], 10, 0],
    ["two a moment ago", [0, 5], 10, 2 * s - 5],
    ["two, the pause already over", [0, 5], 3 * s, 0],
    ["three: the pause doubles", [0, 5, 2 * s + 5], 2 * s + 5, 4 * s],
    ["older than an hour no longer count", [0, 5, 10], hour + 20, 0],
    ["the pause never exceeds its bound", Array.from({ length: 11 }, (_, i) => i), 20, 300 * s - 10],
  ])("%s", (_name, earlier, now, expected) => {
    expect(signInDelay(earlier, now)).toBe(expected);
  });

  test("taking every sign-in as soon as allowed stays under the bound per hour, for hours", () => {
    const times: number[] = [];
    let now = 0;
    while (now < 5 * hour) {
      now += signInDelay(times, now);
      times.push(now);
      now += 1; // the next request comes at once
    }
    for (let start = 0; start < 4 * hour; start += 60 * s) {
      const inHour = times.filter((t) => t >= start && t < start + hour).length;
      expect(inHour).toBeLessThanOrEqual(defaultSignInPacing.maxPerWindow);
    }
    // The gaps grow: the storm of one sign-in every few milliseconds is gone after the first two.
    expect(times[2]! - times[1]!).toBeGreaterThanOrEqual(2 * s);
    expect(times[5]! - times[4]!).toBeGreaterThan(times[3]! - times[2]!);
  });

  test.each([
    [1500, "2 s"],
    [90_000, "90 s"],
    [600_000, "10 min"],
  ])("the notice for a pause of %i ms says %s", (delay, words) => {
    expect(pacingNotice(delay)).toContain(`nouvel essai dans ${words}`);
  });
});
