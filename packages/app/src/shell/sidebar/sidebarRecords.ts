import type { AbstractType, YEvent } from "yjs";
import {
  foldersMap, getNote, listFolders, listNoteSnapshots, loadingPreview, notesMap, previewWithLive, type NoteRecord,
  type RecordsPreview,
} from "../../store";
import { patchSidebarModel, sidebarModel, type SidebarModel } from "./tree";

/** Above this many changed notes at once (an import, a sync), building the model afresh is the cheaper way. */
const patchLimit = 64;

/**
 * The sidebar's model kept across record changes: the notes whose records changed since the last read are
 * patched into it, and only changes that reorder more than their folder's list (or folder changes) read every
 * record again. Follows the document while `attach`ed.
 */
export class SidebarRecords {
  /** `preview` answers the last session's preview while the stored workspace loads, then null. */
  constructor(private readonly preview: () => RecordsPreview | null = loadingPreview) {}

  private model: SidebarModel | null = null;
  private records = new Map<string, NoteRecord>();
  private changed = new Set<string>();
  private afresh = true;

  /** Starts following the document; answers the function that stops. Everything is read afresh first. */
  attach(): () => void {
    this.afresh = true;
    const onNotes = (events: Array<YEvent<AbstractType<unknown>>>) => {
      for (const event of events) {
        if (event.target === notesMap) for (const key of event.changes.keys.keys()) this.changed.add(key);
        else if (typeof event.path[0] === "string") this.changed.add(event.path[0]);
      }
    };
    const onFolders = () => {
      this.afresh = true;
    };
    notesMap.observeDeep(onNotes);
    foldersMap.observeDeep(onFolders);
    return () => {
      notesMap.unobserveDeep(onNotes);
      foldersMap.unobserveDeep(onFolders);
    };
  }

  /** True while the model shows the last session's preview: the stored workspace is still loading. */
  get previewShown(): boolean {
    return this.fromPreview;
  }

  private fromPreview = false;

  current(): SidebarModel {
    const preview = this.preview();
    if (preview) {
      // Drawn from the preview until the workspace has loaded, then read afresh from the document.
      const shown = previewWithLive(preview, listNoteSnapshots(), listFolders());
      this.model = sidebarModel(shown.notes, shown.folders);
      this.fromPreview = true;
      this.afresh = true;
      return this.model;
    }
    this.fromPreview = false;
    if (this.model && !this.afresh && this.changed.size <= patchLimit) {
      if (this.changed.size === 0) return this.model;
      const ids = [...this.changed];
      const now = ids.map((id) => getNote(id));
      const patched = patchSidebarModel(this.model, ids.map((id, i) => [this.records.get(id), now[i]] as const));
      if (patched) {
        ids.forEach((id, i) => this.records.set(id, now[i]!));
        this.changed.clear();
        return (this.model = patched);
      }
    }
    const notes = listNoteSnapshots();
    this.model = sidebarModel(notes, listFolders(), this.model ?? undefined);
    this.records = new Map(notes.map((n) => [n.id, n]));
    this.changed.clear();
    this.afresh = false;
    return this.model;
  }
}
