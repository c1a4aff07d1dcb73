import type { Awareness } from "y-protocols/awareness";

/** Presence record that this page publishes under the awareness field "user". */
export interface AwarenessUser {
  name: string;
  color: string;
}

let current: Awareness | null = null;
const listeners = new Set<() => void>();

/** The live provider's awareness, or null when there is no provider. */
export function getAwareness(): Awareness | null {
  return current;
}

/** Called by the sync provider when it starts (with its awareness) and when it stops (null). */
export function setSyncAwareness(awareness: Awareness | null): void {
  if (awareness === current) return;
  current = awareness;
  for (const listener of [...listeners]) listener();
}

/** Calls `listener` whenever the live awareness changes (a provider starts or stops); answers the unsubscribe. */
export function subscribeAwareness(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
