import { useSyncExternalStore } from "react";

/**
 * The one PDF export that may run at a time, and how far it is. Rasterising a long note takes seconds, so
 * the buttons that start an export read this to show they are busy, and a second click meanwhile is ignored
 * instead of producing a second file.
 */
export interface ExportProgress {
  running: boolean;
  /** pages placed so far, and the document's page count once it is known (0 before) */
  page: number;
  pages: number;
  /** the file is being handed over: the save dialog on the desktop, the download in a browser */
  saving: boolean;
}

const idle: ExportProgress = { running: false, page: 0, pages: 0, saving: false };
let current: ExportProgress = idle;
const listeners = new Set<() => void>();

export function exportProgress(): ExportProgress {
  return current;
}

export function setExportProgress(next: ExportProgress | null): void {
  current = next ?? idle;
  for (const listener of listeners) listener();
}

export function subscribeExportProgress(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useExportProgress(): ExportProgress {
  return useSyncExternalStore(subscribeExportProgress, exportProgress);
}

/** What the status and the busy buttons say while an export runs. */
export function exportProgressText(p: ExportProgress): string {
  if (p.saving) return "Export PDF : enregistrement…";
  if (p.pages > 0) return `Export PDF : page ${Math.min(p.page, p.pages)} sur ${p.pages}…`;
  return "Export PDF : préparation…";
}
