/**
 * How long the sync waits on the server, and how it spaces its new attempts. A server that accepts a
 * connection and never answers must not keep the page "connecting" for ever, and a server that is away
 * at start must be tried again, spaced out so that a long outage costs little.
 */

export interface SyncTiming {
  /** The sign-in request, from sending to the whole answer. */
  signInLimitMs: number;
  /** A replication socket, from its creation to its opening. */
  openingLimitMs: number;
  /** The first pause before a new attempt; each failed attempt doubles it, up to `retryMaxMs`. */
  retryBaseMs: number;
  retryMaxMs: number;
  /** How long a socket must stay open with a renewed token before a later refusal may renew it again. */
  tokenProvenMs: number;
}

export const defaultSyncTiming: SyncTiming = {
  signInLimitMs: 20_000,
  openingLimitMs: 20_000,
  retryBaseMs: 500,
  retryMaxMs: 10_000,
  tokenProvenMs: 60_000,
};

let timing: SyncTiming = defaultSyncTiming;

export function syncTiming(): SyncTiming {
  return timing;
}

/** Tests shorten the limits; the pauses between attempts keep their shape. */
export function setSyncTiming(next: Partial<SyncTiming>): void {
  timing = { ...defaultSyncTiming, ...next };
}

/** The pause before attempt `failures` + 1, after `failures` failed ones in a row. */
export function retryDelay(failures: number, { retryBaseMs, retryMaxMs }: SyncTiming = timing): number {
  const exponent = Math.min(Math.max(failures - 1, 0), 30);
  return Math.min(retryBaseMs * 2 ** exponent, retryMaxMs);
}
