import type { Awareness } from "y-protocols/awareness";

/** Presence record that this page publishes under the awareness field "user". */
export interface AwarenessUser {
  name: string;
  color: string;
}

let current: Awareness | null = null;

/** The live provider's awareness, or null when there is no provider. */
export function getAwareness(): Awareness | null {
  return current;
}

/** Called by the sync provider when it starts (with its awareness) and when it stops (null). */
export function setSyncAwareness(awareness: Awareness | null): void {
  current = awareness;
}
