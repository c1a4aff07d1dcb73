import { useEffect, useReducer } from "react";
import { getSyncError, getSyncStatus, subscribeSyncStatus, type SyncStatus } from "../sync/session";
import { syncAwaitsPassword } from "../sync/settings";

const statusTexts: Record<Exclude<SyncStatus, "disconnected">, string> = {
  off: "Désactivée",
  connecting: "Connexion en cours…",
  connected: "Connectée — synchronisation en temps réel",
};

export const passwordLoadingText = "Lecture du mot de passe enregistré…";

/**
 * The status in words; a lost connection names the last sign-in error when there is one. Sync switched
 * on whose stored password is still being read is about to connect, not "off".
 */
export function syncStatusText(status: SyncStatus, error: string | null, waitingForPassword = false): string {
  if (status === "off" && waitingForPassword) return passwordLoadingText;
  if (status === "disconnected") return error ?? "Serveur injoignable — mode hors ligne, reprise automatique";
  return statusTexts[status];
}

/** The live sync status: its coloured dot and its text, following every change while shown. */
export function SyncStatusRow() {
  // Re-rendered on every status notification, a repeated one too: the error text may change with it.
  const [, refresh] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    refresh();
    return subscribeSyncStatus(refresh);
  }, []);
  const status = getSyncStatus();
  // The start-up connects once the password is read; that connect notifies and renders this row again.
  const waiting = syncAwaitsPassword();
  const dot = status === "off" && waiting ? "connecting" : status;
  return (
    <div className="sync-status-row">
      <span className={`sync-dot ${dot}`} aria-hidden="true" /> {syncStatusText(status, getSyncError(), waiting)}
    </div>
  );
}
