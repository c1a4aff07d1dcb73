// The version history's store: snapshots of notes' texts in a database of their own, kept before the
// program replaces text (an outside save, a restore, the assistant) and after the user's edits settle.
export {
  historyDbName, snapshotStore, snapshotsPerNote, captureDelayMs, openHistoryDb, historyTransaction, listSnapshots, loadSnapshots,
  captureSnapshot, keepInHistory, deleteNoteHistory, closeHistoryDb, type VersionSnapshot, type CaptureOutcome,
} from "./historyDb";
export { captureChangedNotes, startVersionCapture } from "./capture";
