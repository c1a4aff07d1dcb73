import type { WebsocketProvider } from "y-websocket";
import { fetchMe, type MeResponse } from "./auth";

/**
 * Browser: the replication socket carries no token, only the session cookie, and a socket the server
 * refuses looks from here just like a server that is away. So each failed attempt asks the server for
 * the sign-in state again: a server that answers "not signed in" has lost the session, and the page
 * must ask the user to sign in rather than go on promising that the changes will be synchronised. A
 * server that does not answer is away: the provider keeps retrying. The questions are spaced out with
 * a growing pause, so an outage costs little.
 */

export const sessionLostError =
  "Votre session sur le serveur a pris fin : reconnectez-vous pour reprendre la synchronisation. Vos notes restent sur cet appareil.";

export interface SessionWatch {
  /** False once a newer connect replaced this provider. */
  current(): boolean;
  lost(me: MeResponse): void;
}

const maxCheckGapMs = 5_000;

export function watchSameHostSession(provider: WebsocketProvider, watch: SessionWatch): void {
  let opened = false;
  let asking = false;
  let unanswered = 0;
  let nextCheckAt = 0;

  const ask = async () => {
    asking = true;
    let me: MeResponse | null = null;
    try {
      me = await fetchMe();
    } catch {
      me = null; // away, or an answer that is not the server's: nothing learnt
    }
    asking = false;
    if (!watch.current()) return;
    if (me && me.authenticated !== true) {
      watch.lost(me);
      return;
    }
    unanswered++;
    const gap = Math.min(500 * 2 ** Math.min(unanswered - 1, 10), maxCheckGapMs);
    nextCheckAt = performance.now() + gap;
    // A refusal code stops the provider's own retries; the session is still good, so try again.
    if (!provider.shouldConnect) setTimeout(() => watch.current() && provider.connect(), gap);
  };

  provider.on("status", ({ status }) => {
    if (status === "connecting") opened = false;
    else if (status === "connected") {
      opened = true;
      unanswered = 0;
      nextCheckAt = 0;
    }
  });
  provider.on("connection-close", (event) => {
    // null: closed on this side; an open socket lost without a refusal code is an ordinary loss.
    if (event === null || !watch.current()) return;
    const refused = event.code >= 4400 && event.code < 4500;
    if (opened && !refused) return;
    if (asking || performance.now() < nextCheckAt) return;
    void ask();
  });
}
