/**
 * The `updatedAt` a change writes. Device clocks disagree: one a day behind would stamp a note another
 * device just made a day back, and lists ordered by recency would put the note just edited below older
 * ones. So a stamp never goes below the record's previous stamp, nor below its `createdAt`.
 *
 * A device whose clock is ahead writes stamps in the future, and no other device can tell them from a
 * right clock, so they stay: going below them would break the rule above. What the rule does prevent is
 * their growing: an edit over a stamp that is ahead of this device's clock keeps that stamp as it is, not
 * a time further on, so the real time catches up with it.
 */

function finite(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

/** The stamp for a change at `now` over a record stamped `previous` and created at `createdAt`. */
export function nextStamp(previous: unknown, createdAt: unknown, now: number = Date.now()): number {
  const floors = [finite(previous), finite(createdAt)].filter((t): t is number => t !== null);
  return Math.max(now, ...floors);
}
