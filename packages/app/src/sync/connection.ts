import type { Workspace } from "../store/workspace";
import { currentWorkspace } from "../store/workspaceDoc";
import { destroyProvider, openProvider, type ProviderOptions } from "./provider";
import { deriveServerUrls } from "./serverUrls";
import { missingSettingsError } from "./missingSettings";
import { setSyncError, setSyncSession, setSyncStatus } from "./session";
import { getSyncPasswordLoadError, type SyncSettings } from "./settings";
import { pacedSignIn, pacingNotice } from "./signInPacing";
import { limitOpening } from "./openingLimit";
import { retryDelay } from "./timing";
import { watchToken } from "./tokenRenewal";
import { sessionLostError, watchSameHostSession } from "./sameHostSession";
import { reportSessionLost } from "./sessionLost";

/**
 * Sign-in and connection. Each connect replaces whatever the previous one started: a sign-in answer, a
 * document load or a planned new attempt that comes after a newer connect is dropped, so the last
 * settings applied win. A server that cannot be reached (or does not answer in time) is tried again
 * after a growing pause; a server that refuses is not, until the settings are applied again.
 */

let generation = 0;
let pendingSignIn: AbortController | null = null;
let plannedAttempt: ReturnType<typeof setTimeout> | undefined;
let providerOptions: ProviderOptions = {};
/** The workspace replicated; the installed one until the start-up names it. */
let replicated: Workspace | null = null;

/** Names the workspace that sync replicates from now on. */
export function replicateWorkspace(workspace: Workspace): void {
  replicated = workspace;
}

/** Tests under Node hand the provider a WebSocket class. */
export function setProviderOptions(options: ProviderOptions): void {
  providerOptions = options;
}

/** How many connects have started; the start-up uses it to stand back when one came first. */
export function connectCount(): number {
  return generation;
}

function restart(): number {
  generation++;
  pendingSignIn?.abort();
  pendingSignIn = null;
  clearTimeout(plannedAttempt);
  plannedAttempt = undefined;
  destroyProvider();
  setSyncError(null);
  setSyncSession(null);
  return generation;
}

/**
 * The provider waits for the stored workspace: the local database hooks onto the document only once it
 * has loaded, and a provider created earlier would meet a half-loaded document.
 */
async function openWhenLoaded(run: number, serverUrl: string, params: Record<string, string>) {
  const workspace = replicated ?? currentWorkspace();
  await workspace.persistence.whenSynced;
  if (run !== generation) return null;
  const provider = openProvider(workspace.doc, serverUrl, params, providerOptions);
  limitOpening(provider, () => run === generation);
  return provider;
}

/** Ends this run's replication with a text the settings show; the next connect starts afresh. */
function stopWith(run: number, error: string): void {
  if (run !== generation) return;
  destroyProvider();
  setSyncSession(null);
  setSyncError(error);
  setSyncStatus("disconnected");
}

/** A sign-in waiting for its turn: offline for now, and it will try again by itself. */
function showPacing(run: number, delayMs: number): void {
  if (run !== generation) return;
  setSyncError(pacingNotice(delayMs), { retries: true });
  setSyncStatus("disconnected");
}

/** (Re)starts the desktop sign-in and replication; the outcome arrives through the status. */
export function connectSync(settings: SyncSettings): void {
  const run = restart();
  const url = settings.url.trim();
  if (!settings.enabled || !url || !settings.username || !settings.password) {
    const configured = settings.enabled && url !== "";
    // Switched on with an address: say what keeps it from signing in, not that the server is away.
    if (configured) setSyncError(missingSettingsError(settings, getSyncPasswordLoadError()));
    setSyncStatus(configured ? "disconnected" : "off");
    return;
  }
  setSyncStatus("connecting");
  signInThenReplicate(run, settings, 0);
}

function signInThenReplicate(run: number, settings: SyncSettings, failures: number): void {
  const { httpBase, wsUrl } = deriveServerUrls(settings.url.trim());
  const abort = new AbortController();
  pendingSignIn = abort;
  void pacedSignIn(httpBase, settings.username, settings.password, {
    signal: abort.signal,
    onWait: (delayMs) => showPacing(run, delayMs),
    stillWanted: () => run === generation,
  }).then((outcome) => {
    if (!outcome || run !== generation) return;
    pendingSignIn = null;
    if (!outcome.ok) {
      setSyncError(outcome.error, { retries: outcome.unreachable === true });
      setSyncStatus("disconnected");
      if (outcome.unreachable) {
        plannedAttempt = setTimeout(() => {
          if (run === generation) signInThenReplicate(run, settings, failures + 1);
        }, retryDelay(failures + 1));
      }
      return;
    }
    setSyncError(null);
    setSyncSession({ httpBase, token: outcome.token });
    return openWhenLoaded(run, wsUrl, { token: outcome.token }).then((provider) => {
      if (!provider) return;
      watchToken(provider, { httpBase, username: settings.username, password: settings.password }, {
        current: () => run === generation,
        renewed: (token) => {
          setSyncSession({ httpBase, token });
          setSyncError(null);
        },
        waiting: (delayMs) => showPacing(run, delayMs),
        stopped: (error) => stopWith(run, error),
      });
    });
  });
}

/** Browser: replicates with the server that served the page; its session cookie authenticates the socket. */
export function connectSameHost(): void {
  const run = restart();
  setSyncStatus("connecting");
  const scheme = location.protocol === "https:" ? "wss" : "ws";
  void openWhenLoaded(run, `${scheme}://${location.host}`, {}).then((provider) => {
    if (!provider) return;
    watchSameHostSession(provider, {
      current: () => run === generation,
      lost: (me) => {
        // The local replica stays as it is; signing in again opens a new replication from it.
        stopWith(run, sessionLostError);
        reportSessionLost(me);
      },
    });
  });
}
