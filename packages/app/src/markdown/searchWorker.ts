// The word index of the workspace search, off the page's thread: building it over a large workspace is
// seconds of tokenising that would otherwise be sliced between the page's frames.
import { NoteSearchIndex } from "./noteIndex";
import type { FromWordIndex, IndexedNote, ToWordIndex } from "./searchProtocol";

const scope = self as unknown as {
  onmessage: ((e: MessageEvent<ToWordIndex>) => void) | null;
  postMessage(message: FromWordIndex): void;
};

let index = new NoteSearchIndex<IndexedNote>();
let batches = 0;

scope.onmessage = ({ data }) => {
  if (data.type === "reset") {
    index = new NoteSearchIndex<IndexedNote>();
  } else if (data.type === "changes") {
    for (const id of data.removals) index.remove(id);
    for (const [note, text] of data.upserts) index.upsert(note, text, note.tags);
    index.indexPending(); // while the page asks nothing, so that its first question finds the words in
    scope.postMessage({ type: "indexed", batches: ++batches });
  } else {
    const hits = index.search(data.query, data.options).map((row) => ({ id: row.note.id, score: row.score }));
    scope.postMessage({ type: "answer", key: data.key, hits });
  }
};
