import type { AbstractType, YEvent } from "yjs";
import {
  foldersMap, getNote, listFolders, listNoteSnapshots, loadingPreview, notesMap, previewWithLive, recordChangeCount,
  subscribeRecordChanges, type FolderRecord, type NoteRecord, type RecordsPreview,
} from "../../store";
import { patchable, patchSidebarModel, sidebarModel, withFolders, withUnlisted, type SidebarModel } from "./tree";

/** Where the records are read from (a seam for tests counting what a change reads). */
export interface SidebarReads {
  getNote(id: string): NoteRecord | null;
  listNoteSnapshots(): NoteRecord[];
  listFolders(): FolderRecord[];
}

const storeReads: SidebarReads = { getNote, listNoteSnapshots, listFolders };

/**
 * The sidebar's model kept across record changes: the notes whose records changed since the last read are
 * patched into it, and folder changes read the folders alone; only changes that move notes between lists in
 * ways a patch can't tell (see `patchSidebarModel`, `withFolders`) read every record again. An import adding
 * notes and folders slice by slice thus costs each slice what it adds. Follows the document while `attach`ed.
 */
export class SidebarRecords {
  private model: SidebarModel | null = null;
  private records = new Map<string, NoteRecord>();
  private changed = new Set<string>();
  private afresh = true;
  private foldersChanged = false;

  /** `preview` answers the last session's preview while the stored workspace loads, then null. */
  constructor(
    private readonly reads: SidebarReads = storeReads,
    private readonly preview: () => RecordsPreview | null = loadingPreview,
  ) {}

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
      this.foldersChanged = true;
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
      const shown = previewWithLive(preview, this.reads.listNoteSnapshots(), this.reads.listFolders());
      this.model = withUnlisted(sidebarModel(shown.notes, shown.folders), shown.unlisted);
      this.fromPreview = true;
      this.afresh = true;
      return this.model;
    }
    this.fromPreview = false;
    if (this.model && !this.afresh && patchable(this.changed.size, this.model)) {
      const base = this.foldersChanged ? withFolders(this.model, this.reads.listFolders()) : this.model;
      const ids = [...this.changed];
      const now = ids.map((id) => this.reads.getNote(id));
      const patched = base && (ids.length === 0 ? base : patchSidebarModel(base, ids.map((id, i) => [this.records.get(id), now[i]] as const)));
      if (patched) {
        ids.forEach((id, i) => {
          if (now[i]) this.records.set(id, now[i]);
          else this.records.delete(id);
        });
        this.changed.clear();
        this.foldersChanged = false;
        return (this.model = patched);
      }
    }
    const notes = this.reads.listNoteSnapshots();
    this.model = sidebarModel(notes, this.reads.listFolders(), this.model ?? undefined);
    this.records = new Map(notes.map((n) => [n.id, n]));
    this.changed.clear();
    this.afresh = false;
    this.foldersChanged = false;
    return this.model;
  }
}

/** What the sidebar lists, and whether it is the last session's preview (the stored workspace still loading). */
export interface SidebarRecordsSnapshot {
  model: SidebarModel;
  preview: boolean;
}

/**
 * The sidebar's records as an outside store for `useSyncExternalStore`. A snapshot is built again only when
 * the records changed since the last one (by their change count, which tells a change made before the view
 * subscribed too) or the preview gave way to the loaded workspace; otherwise the same snapshot is answered,
 * however often React asks.
 */
export class SidebarRecordsStore {
  private readonly records: SidebarRecords;
  private last: { changes: number; preview: RecordsPreview | null; snapshot: SidebarRecordsSnapshot } | null = null;

  constructor(
    reads: SidebarReads = storeReads,
    private readonly preview: () => RecordsPreview | null = loadingPreview,
  ) {
    this.records = new SidebarRecords(reads, preview);
  }

  readonly subscribe = (listener: () => void): (() => void) => {
    const detach = this.records.attach();
    const stop = subscribeRecordChanges(listener);
    return () => {
      stop();
      detach();
    };
  };

  readonly snapshot = (): SidebarRecordsSnapshot => {
    const changes = recordChangeCount();
    const preview = this.preview();
    const last = this.last;
    if (last && last.changes === changes && last.preview === preview) return last.snapshot;
    const snapshot = { model: this.records.current(), preview: this.records.previewShown };
    this.last = { changes, preview, snapshot };
    return snapshot;
  };
}
