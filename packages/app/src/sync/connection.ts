import { workspaceDoc, workspacePersistence } from "../store/workspaceDoc";
import { destroyProvider, openProvider, type ProviderOptions } from "./provider";
import { deriveServerUrls } from "./serverUrls";
import { missingSettingsError } from "./missingSettings";
import { setSyncError, setSyncSession, setSyncStatus } from "./session";
import { getSyncPasswordLoadError, type SyncSettings } from "./settings";
import { signIn } from "./signIn";
import { watchToken } from "./tokenRenewal";

/**
 * Sign-in and connection. Each connect replaces whatever the previous one started: a sign-in answer or a
 * document load that completes after a newer connect is dropped, so the last settings applied win.
 */

let generation = 0;
let pendingSignIn: AbortController | null = null;
let providerOptions: ProviderOptions = {};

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
  await workspacePersistence.whenSynced;
  if (run !== generation) return null;
  return openProvider(workspaceDoc, serverUrl, params, providerOptions);
}

/** Ends this run's replication with a text the settings show; the next connect starts afresh. */
function stopWith(run: number, error: string): void {
  if (run !== generation) return;
  destroyProvider();
  setSyncSession(null);
  setSyncError(error);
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
  const { httpBase, wsUrl } = deriveServerUrls(url);
  const abort = new AbortController();
  pendingSignIn = abort;
  void signIn(httpBase, settings.username, settings.password, abort.signal).then((outcome) => {
    if (run !== generation) return;
    pendingSignIn = null;
    if (!outcome.ok) {
      setSyncError(outcome.error);
      setSyncStatus("disconnected");
      return;
    }
    setSyncSession({ httpBase, token: outcome.token });
    return openWhenLoaded(run, wsUrl, { token: outcome.token }).then((provider) => {
      if (!provider) return;
      watchToken(provider, { httpBase, username: settings.username, password: settings.password }, {
        current: () => run === generation,
        renewed: (token) => setSyncSession({ httpBase, token }),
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
  void openWhenLoaded(run, `${scheme}://${location.host}`, {});
}
