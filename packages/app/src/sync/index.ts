import { subscribeDisplayName } from "../store/displayName";
import type { Workspace } from "../store/workspace";
import { connectCount, connectSync, replicateWorkspace } from "./connection";
import { getAwareness } from "./awareness";
import { publishPresence } from "./presence";
import { loadSyncPassword, loadSyncSettings, storeSyncSettings, type SyncSettings } from "./settings";

/**
 * Server sync: live replication of the workspace with the user's home server. Its start loads the sync
 * password and then connects once with the stored settings.
 */

export type { SyncSettings } from "./settings";
export {
  loadSyncSettings,
  syncSettingsKey,
  exampleServerUrl,
  getSyncPassword,
  isSyncPasswordLoaded,
  passwordToApply,
  syncPasswordNotice,
  whenSyncPasswordLoaded,
} from "./settings";
export { connectSync, connectSameHost } from "./connection";
export { getAwareness, type AwarenessUser } from "./awareness";
export { presenceColors } from "./presence";
export { deriveServerUrls } from "./serverUrls";
export {
  getSyncError,
  getSyncSession,
  getSyncStatus,
  subscribeSyncStatus,
  useSyncStatus,
  type SyncSession,
  type SyncStatus,
} from "./session";

let startUp: Promise<void> | null = null;

/**
 * Sync's start: presence follows the user's name, the password is loaded and the stored settings connect
 * `workspace` once. Answers once that first connection is asked for.
 */
export function startSync(workspace: Workspace): Promise<void> {
  if (startUp) return startUp;
  replicateWorkspace(workspace);
  subscribeDisplayName(() => publishPresence(getAwareness()));
  const beforeStart = connectCount();
  startUp = loadSyncPassword().then(() => {
    // A connect that came first (the browser's same-host replication) is not undone by the stored settings.
    if (connectCount() === beforeStart) connectSync(loadSyncSettings());
  });
  return startUp;
}

/**
 * Stores the settings (the password in the credential store) and reconnects with them. It waits for the
 * start-up's password load, so the comparison that decides whether to store the password sees the real one.
 */
export async function saveSyncSettings(settings: SyncSettings): Promise<void> {
  await startUp;
  const stored = storeSyncSettings(settings);
  connectSync(settings);
  await stored;
}
