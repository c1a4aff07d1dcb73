import { handedString } from "./handedText";
import { NoteSearchIndex, type StoredNotes } from "./noteIndex";
import { releaseBuffer } from "./releasedBuffers";
import {
  partBuffers,
  storedNotesBuffers,
  type FromWordIndex,
  type IndexedNote,
  type MovedWordIndex,
  type ToWordIndex,
} from "./searchProtocol";
import { indexFromRecord, SaveSchedule, storedIndexRecord, storedIndexTiming } from "./storedIndex";
import type { IndexStore } from "./storedIndexDb";

// The word index keeps no texts once their words are in: removing a note's words needs none, and the page reads
// excerpts from its own document.
const newIndex = () => new NoteSearchIndex<IndexedNote>([], { dropTexts: true });

/**
 * The word index's side of the protocol, whatever thread it runs on: answers each message through `post`, in
 * order. With a `store`, the index is taken up from it when asked ("load") and written back to it after changes.
 */
export function wordIndexHost(
  post: (message: FromWordIndex, transfer?: ArrayBuffer[]) => void,
  store: IndexStore | null = null,
): (message: ToWordIndex) => void {
  let index = newIndex();
  let resets = 0;
  let batches = 0;
  /** The index covers the workspace (the page said so since the last reset): only then is it stored. */
  let built = false;
  /** It changed since it was last stored (or taken up): `index.changes` then. */
  let savedAt: number | null = null;
  const unsaved = () => savedAt !== index.changes;
  /** Messages that came while the stored index was being read, handled once it is in. */
  let held: ToWordIndex[] | null = null;

  const write = async (): Promise<boolean> => {
    if (!store || !built) return false;
    index.indexPending();
    const writing = index;
    const changes = index.changes;
    try {
      await store.save((put) => index.sendMoved((moved) => put(storedIndexRecord(moved))));
    } catch {
      return false;
    }
    if (index !== writing) return true;
    savedAt = changes;
    if (!unsaved()) post({ type: "saved" });
    return true;
  };
  const saves = new SaveSchedule(write);
  const saveLater = () => {
    if (store && built) saves.changed();
  };
  const indexed = () => {
    // While the page asks nothing, so that its first question finds the words in.
    index.indexPending();
    post({ type: "indexed", resets, batches: ++batches });
    if (unsaved()) saveLater();
  };

  const load = (from: IndexStore) => {
    held = [];
    const takeUp = (record: unknown) => {
      const stored = record === undefined ? null : indexFromRecord<IndexedNote>(record);
      // Of another version or damaged: dropped, and the page builds the index again.
      if (record !== undefined && !stored) void from.drop().catch(() => {});
      // Taken only into an index nothing reached yet (the page asks first); it is the revived record itself.
      if (stored && index.size === 0 && batches === 0) {
        index = stored;
        savedAt = index.changes;
      } else return null;
      return index.storedNotes();
    };
    let over = false;
    const finish = (notes: StoredNotes | null) => {
      if (over) return;
      over = true;
      clearTimeout(bound);
      post({ type: "stored", notes }, notes ? storedNotesBuffers(notes) : []);
      const queued = held ?? [];
      held = null;
      for (const message of queued) handle(message);
    };
    const bound = setTimeout(() => finish(null), storedIndexTiming.loadBoundMs);
    void from
      .load()
      .then((record) => (over ? null : takeUp(record)), () => null)
      .catch(() => null)
      .then(finish);
  };

  const handle = (data: ToWordIndex): void => {
    if (held) {
      held.push(data);
      return;
    }
    switch (data.type) {
      case "load":
        if (store) load(store);
        else post({ type: "stored", notes: null });
        break;
      case "reset":
        index = newIndex();
        resets++;
        batches = 0;
        built = false;
        savedAt = null;
        break;
      case "changes":
        for (const id of data.removals) index.remove(id);
        for (const [note, text] of data.upserts) index.upsert(note, handedString(text), note.tags);
        indexed();
        break;
      case "kept":
        for (const note of data.notes) index.refresh(note);
        indexed();
        break;
      case "built":
        built = true;
        if (unsaved()) saveLater();
        // Nothing to write: what is stored is the index as it is.
        else if (store) post({ type: "saved" });
        break;
      case "elsewhere":
        for (const note of data.notes) index.addIndexedElsewhere(note, note.tags);
        indexed();
        break;
      case "merge":
        index.mergeWords(data.part);
        // Copied into the index: the helper's buffers are not read again.
        for (const buffer of partBuffers(data.part)) releaseBuffer(buffer);
        indexed();
        break;
      case "handOver": {
        const part = index.exportWords();
        post({ type: "words", part }, partBuffers(part));
        break;
      }
      case "moveOut":
        // A copy: this index keeps answering should the move fail. The worker it goes to stores it from now on.
        saves.stop();
        index.sendMoved((moved) => data.port.postMessage({ moved, resets, batches, built, unsaved: unsaved() } satisfies MovedWordIndex));
        data.port.close();
        post({ type: "movedOut" });
        break;
      case "moveIn":
        data.port.onmessage = ({ data: state }: MessageEvent<MovedWordIndex>) => {
          data.port.close();
          index = NoteSearchIndex.moved<IndexedNote>(state.moved);
          ({ resets, batches, built } = state);
          savedAt = state.unsaved ? null : index.changes;
          if (state.unsaved) saveLater();
          post({ type: "movedIn" });
        };
        break;
      case "search": {
        const hits = index.search(data.query, data.options).map((row) => ({ id: row.note.id, score: row.score }));
        post({ type: "answer", key: data.key, hits });
      }
    }
  };
  return handle;
}
