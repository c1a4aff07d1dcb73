import type { WebsocketProvider } from "y-websocket";
import { pacedSignIn } from "./signInPacing";
import { syncTiming } from "./timing";

/**
 * A token the server no longer accepts (expired, revoked, the server restarted) must not leave the
 * provider knocking for ever with it. A socket attempt that fails before it opens, or that the server
 * closes with a refusal code, leads to one new sign-in with the stored password: a new token resumes
 * the replication, a refused sign-in stops it with the refusal's text. A server that cannot be reached
 * at all teaches nothing, so the provider keeps retrying and the next failed attempt asks again.
 *
 * One renewal per refusal episode: a renewed token that the server refuses again stops the replication,
 * whether or not a socket synced with it in between (a server may let the socket open and sync, then
 * close it). Only a socket that stayed open with it for a while proves the token, so that a token that
 * expires hours later can be renewed once more; the sign-ins themselves are paced in any case.
 */

export const socketRefusedError =
  "Le serveur refuse la connexion de synchronisation, même après une nouvelle connexion. Vérifiez le serveur puis cliquez sur « Appliquer ».";

export interface RenewalState {
  /** A sign-in for a new token is under way. */
  renewing: boolean;
  /** A failed attempt may ask for a new token: true from the start and once a socket proved the token. */
  renewable: boolean;
  /** The token the last renewal brought, until a socket proves it. */
  renewedToken: string | null;
}

export type FailedAttemptStep = "renew" | "stop" | "wait";

/** After a socket attempt made with `attemptToken` failed. */
export function afterFailedAttempt(state: RenewalState, attemptToken: string): FailedAttemptStep {
  if (state.renewing) return "wait";
  // The fresh token was refused too: signing in once more would only go round in circles.
  if (state.renewedToken !== null && attemptToken === state.renewedToken) return "stop";
  return state.renewable ? "renew" : "wait";
}

/** 44xx: the server says the connection is not allowed (the library stops reconnecting by itself). */
function refusalCode(event: CloseEvent | null): boolean {
  return event !== null && event.code >= 4400 && event.code < 4500;
}

export interface RenewalHooks {
  /** False once a newer connect replaced the one that opened this provider. */
  current(): boolean;
  renewed(token: string): void;
  /** The renewal waits `delayMs` for its turn (sign-ins are paced). */
  waiting(delayMs: number): void;
  /** Stop the replication and show `error`. */
  stopped(error: string): void;
}

export function watchToken(
  provider: WebsocketProvider,
  account: { httpBase: string; username: string; password: string },
  hooks: RenewalHooks,
): void {
  const state: RenewalState = { renewing: false, renewable: true, renewedToken: null };
  let attemptToken = provider.params.token ?? "";
  let opened = false;
  let provenTimer: ReturnType<typeof setTimeout> | undefined;
  const keepTrying = () => {
    if (!provider.shouldConnect) provider.connect();
  };

  const renew = async () => {
    state.renewing = true;
    state.renewable = false;
    const outcome = await pacedSignIn(account.httpBase, account.username, account.password, {
      onWait: (delayMs) => hooks.waiting(delayMs),
      stillWanted: () => hooks.current(),
    });
    state.renewing = false;
    if (!outcome || !hooks.current()) return;
    if (outcome.ok) {
      state.renewedToken = outcome.token;
      provider.params = { ...provider.params, token: outcome.token };
      hooks.renewed(outcome.token);
      keepTrying();
    } else if (outcome.unreachable) {
      state.renewable = true;
      keepTrying();
    } else {
      hooks.stopped(outcome.error);
    }
  };

  // Neither an opening nor a sync proves the server took the token: a server may accept both and close
  // the socket with a refusal a moment later. A socket that stays open for a while does.
  const proven = () => {
    provenTimer = undefined;
    if (!hooks.current() || !provider.wsconnected) return;
    state.renewable = true;
    state.renewedToken = null;
  };
  provider.on("status", ({ status }) => {
    clearTimeout(provenTimer);
    provenTimer = undefined;
    if (status === "connecting") {
      attemptToken = provider.params.token ?? "";
      opened = false;
    } else if (status === "connected") {
      opened = true;
      provenTimer = setTimeout(proven, syncTiming().tokenProvenMs);
    }
  });
  provider.on("connection-close", (event) => {
    // null: closed on this side (the silence watchdog, a disconnect), not an answer of the server.
    if (event === null || !hooks.current()) return;
    if (opened && !refusalCode(event)) return; // an ordinary loss: the provider reconnects by itself
    const step = afterFailedAttempt(state, attemptToken);
    if (step === "renew") void renew();
    else if (step === "stop") hooks.stopped(socketRefusedError);
  });
}
