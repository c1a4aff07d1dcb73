/**
 * How long the unit suites wait. A wait ends as soon as its condition holds; this bound only ends a wait
 * whose condition never comes, so it is sized for a machine that other work pauses for a long while, not
 * for how fast this one is. Every library wait in the unit tests takes it (see setup.ts).
 */
export const unitWaitLimitMs = 60_000;

/** A whole test or hook, which may wait for several conditions in a row. */
export const unitTestLimitMs = 3 * unitWaitLimitMs;
