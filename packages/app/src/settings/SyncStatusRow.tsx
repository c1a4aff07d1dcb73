import { useEffect, useReducer } from "react";
import { getSyncError, getSyncStatus, subscribeSyncStatus, type SyncStatus } from "../sync/session";

const statusTexts: Record<Exclude<SyncStatus, "disconnected">, string> = {
  off: "Désactivée",
  connecting: "Connexion en cours…",
  connected: "Connectée — synchronisation en temps réel",
};

/** The status in words; a lost connection names the last sign-in error when there is one. */
export function syncStatusText(status: SyncStatus, error: string | null): string {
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
  return (
    <div className="sync-status-row">
      <span className={`sync-dot ${status}`} aria-hidden="true" /> {syncStatusText(status, getSyncError())}
    </div>
  );
}
