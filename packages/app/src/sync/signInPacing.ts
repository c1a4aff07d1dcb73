import { signIn, type SignInOutcome } from "./signIn";

/**
 * Password sign-ins are spaced out, whatever asks for them (the start, a retry, a token renewal, the
 * settings applied again): a server with lock-out must never see a stream of attempts it would take for
 * an attack on the account. The first few go at once; after them each waits longer than the one before,
 * and there is a hard bound per hour. Times come from a monotonic clock, so a clock set back or forward
 * neither opens nor closes the gate.
 */

export interface SignInPacing {
  /** The span over which sign-ins are counted. */
  windowMs: number;
  /** Sign-ins within the window that go at once. */
  freeCount: number;
  /** The pause after the free ones; it doubles with each further sign-in, up to `maxGapMs`. */
  firstGapMs: number;
  maxGapMs: number;
  /** No more sign-ins than this within the window. */
  maxPerWindow: number;
}

export const defaultSignInPacing: SignInPacing = {
  windowMs: 3_600_000,
  freeCount: 2,
  firstGapMs: 2_000,
  maxGapMs: 300_000,
  maxPerWindow: 20,
};

/** How long to wait, at monotonic time `now`, before the next sign-in, given the times of the earlier ones. */
export function signInDelay(earlier: readonly number[], now: number, pacing: SignInPacing = defaultSignInPacing): number {
  const recent = earlier.filter((t) => now - t < pacing.windowMs).sort((a, b) => a - b);
  if (recent.length < pacing.freeCount) return 0;
  const last = recent[recent.length - 1]!;
  const exponent = Math.min(recent.length - pacing.freeCount, 30);
  const gap = Math.min(pacing.firstGapMs * 2 ** exponent, pacing.maxGapMs);
  let delay = last + gap - now;
  if (recent.length >= pacing.maxPerWindow) {
    // The oldest that still counts must leave the window first.
    const oldest = recent[recent.length - pacing.maxPerWindow]!;
    delay = Math.max(delay, oldest + pacing.windowMs - now);
  }
  return Math.max(0, delay);
}

/** The French text shown while a sign-in waits its turn. */
export function pacingNotice(delayMs: number): string {
  const seconds = Math.ceil(delayMs / 1000);
  const wait = seconds < 120 ? `${seconds} s` : `${Math.ceil(seconds / 60)} min`;
  return `Trop de connexions récentes au serveur — nouvel essai dans ${wait}, pour ne pas bloquer votre compte.`;
}

const monotonicNow = () => performance.now();
let history: number[] = [];

/** Tests start from a clean slate. */
export function forgetSignIns(): void {
  history = [];
}

export interface PacedSignIn {
  signal?: AbortSignal;
  /** Called when the sign-in has to wait, with the pause. */
  onWait?(delayMs: number): void;
  /** Checked after the pause: a sign-in nobody wants any more is not sent. */
  stillWanted(): boolean;
}

/**
 * A sign-in sent once the pacing allows it; null when it was no longer wanted after the pause. Every
 * request sent counts, one that got no usable answer too: a redirect or a cut connection looks the same
 * from here as a server that is away, yet the server may well have seen the password.
 */
export async function pacedSignIn(
  httpBase: string,
  username: string,
  password: string,
  { signal, onWait, stillWanted }: PacedSignIn,
): Promise<SignInOutcome | null> {
  const delay = signInDelay(history, monotonicNow());
  if (delay > 0) {
    onWait?.(delay);
    await new Promise<void>((resolve) => {
      const timer = setTimeout(resolve, delay);
      signal?.addEventListener(
        "abort",
        () => {
          clearTimeout(timer);
          resolve();
        },
        { once: true },
      );
    });
  }
  if (signal?.aborted || !stillWanted()) return null;
  const sentAt = monotonicNow();
  history = [...history.filter((t) => sentAt - t < defaultSignInPacing.windowMs), sentAt];
  return signIn(httpBase, username, password, signal);
}
