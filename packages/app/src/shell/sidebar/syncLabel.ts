import type { SyncStatus } from "../../sync/session";

const labels: Record<SyncStatus, string> = {
  off: "Sync désactivée",
  connecting: "Connexion…",
  connected: "Synchronisé",
  disconnected: "Hors ligne (les modifications seront synchronisées)",
};

/**
 * The sidebar's words for the sync state. The offline promise holds only while something tries again;
 * once sync has stopped (a refusal, a missing password), changes stay on this device until the settings
 * are applied, and the label says so. Sync switched on whose password the start-up still reads is about
 * to connect, not off.
 */
export function syncLabel(status: SyncStatus, halted: boolean, awaitsPassword = false): string {
  if (status === "off" && awaitsPassword) return labels.connecting;
  if (status === "disconnected" && halted) return "Synchronisation arrêtée — voir Réglages → Synchronisation";
  return labels[status];
}
