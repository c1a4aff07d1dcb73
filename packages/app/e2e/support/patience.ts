/**
 * How long the end-to-end suites wait. Every wait ends as soon as its condition holds (the page's state,
 * a file, a window); these bounds only end a wait whose condition never comes, so they are sized for a
 * machine that other work pauses for minutes, not for how fast this one is.
 */

/** One condition: a selector, a file, a status text, a process ending. */
export const waitLimitMs = 300_000;

/** A whole test or hook, which waits for many conditions in a row. */
export const testLimitMs = 900_000;

/**
 * Polls `check` until it answers something truthy, which it returns; after `limitMs` it throws, naming
 * `what` and the last answer or error.
 */
export async function until<T>(
  what: string,
  check: () => T | Promise<T>,
  { limitMs = waitLimitMs, intervalMs = 50 }: { limitMs?: number; intervalMs?: number } = {},
): Promise<NonNullable<T>> {
  const deadline = Date.now() + limitMs;
  let last: unknown;
  for (;;) {
    try {
      const value = await check();
      if (value) return value as NonNullable<T>;
      last = value;
    } catch (e) {
      last = e;
    }
    if (Date.now() > deadline) throw new Error(`timed out after ${limitMs} ms waiting for ${what} (last: ${String(last)})`);
    await new Promise((r) => setTimeout(r, intervalMs));
  }
}
