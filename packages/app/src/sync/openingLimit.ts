import type { WebsocketProvider } from "y-websocket";
import { noAnswerError } from "./signIn";
import { getSyncError, setSyncError, setSyncStatus } from "./session";
import { retryDelay, syncTiming } from "./timing";

/**
 * A server (or a proxy in front of it) that accepts the connection and never completes the socket's
 * opening would leave the provider waiting for ever, since its own silence watchdog only runs on an
 * open socket. Each attempt gets a time limit; past it the attempt is given up on this side, the page
 * shows that it is offline and will try again, and a new attempt follows after a growing pause.
 */
export function limitOpening(provider: WebsocketProvider, current: () => boolean): void {
  let limitTimer: ReturnType<typeof setTimeout> | undefined;
  let retryTimer: ReturnType<typeof setTimeout> | undefined;
  let failures = 0;
  const clear = () => {
    clearTimeout(limitTimer);
    limitTimer = undefined;
  };
  const giveUp = () => {
    limitTimer = undefined;
    if (!current() || !provider.wsconnecting) return;
    failures++;
    setSyncError(noAnswerError, { retries: true });
    // Closed from this side: the provider reports no refusal, and its own retry stays off until ours.
    provider.disconnect();
    setSyncStatus("disconnected");
    retryTimer = setTimeout(() => {
      if (current()) provider.connect();
    }, retryDelay(failures));
  };

  provider.on("status", ({ status }) => {
    clear();
    if (!current()) {
      clearTimeout(retryTimer);
      return;
    }
    if (status === "connecting") {
      limitTimer = setTimeout(giveUp, syncTiming().openingLimitMs);
    } else if (status === "connected") {
      failures = 0;
      if (getSyncError() === noAnswerError) {
        setSyncError(null);
        setSyncStatus("connected");
      }
    }
  });
  // The provider's first attempt started before this watch: it gets its limit too.
  if (provider.wsconnecting) limitTimer = setTimeout(giveUp, syncTiming().openingLimitMs);
}
