import type { MeResponse } from "./auth";

/**
 * Browser: the news that the serving home server no longer knows this page's session (it restarted, or
 * the session ended elsewhere). The sign-in gate listens, and shows the sign-in page again over the app.
 */

type Listener = (me: MeResponse) => void;
const listeners = new Set<Listener>();

export function onSessionLost(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function reportSessionLost(me: MeResponse): void {
  for (const listener of [...listeners]) listener(me);
}
