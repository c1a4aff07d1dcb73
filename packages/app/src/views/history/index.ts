export {
  historyDbName, snapshotStore, snapshotsPerNote, captureDelayMs, openHistoryDb, historyTransaction, listSnapshots, loadSnapshots,
  captureSnapshot, keepInHistory, deleteNoteHistory, closeHistoryDb, type VersionSnapshot, type CaptureOutcome,
} from "./historyDb";
export { captureChangedNotes, startVersionCapture } from "./capture";
export { restoreSnapshot } from "./restore";
export { VersionHistoryModal, type VersionHistoryModalProps } from "./VersionHistoryModal";
