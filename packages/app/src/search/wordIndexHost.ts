import { handedString } from "./handedText";
import { NoteSearchIndex } from "./noteIndex";
import { releaseBuffer } from "./releasedBuffers";
import { partBuffers, type FromWordIndex, type IndexedNote, type MovedWordIndex, type ToWordIndex } from "./searchProtocol";

// The word index keeps no texts once their words are in: removing a note's words needs none, and the page reads
// excerpts from its own document.
const newIndex = () => new NoteSearchIndex<IndexedNote>([], { dropTexts: true });

/** The word index's side of the protocol, whatever thread it runs on: answers each message through `post`. */
export function wordIndexHost(post: (message: FromWordIndex, transfer?: ArrayBuffer[]) => void): (message: ToWordIndex) => void {
  let index = newIndex();
  let resets = 0;
  let batches = 0;
  const indexed = () => {
    // While the page asks nothing, so that its first question finds the words in.
    index.indexPending();
    post({ type: "indexed", resets, batches: ++batches });
  };
  return (data) => {
    switch (data.type) {
      case "reset":
        index = newIndex();
        resets++;
        batches = 0;
        break;
      case "changes":
        for (const id of data.removals) index.remove(id);
        for (const [note, text] of data.upserts) index.upsert(note, handedString(text), note.tags);
        indexed();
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
        // A copy: this index keeps answering should the move fail.
        index.sendMoved((moved) => data.port.postMessage({ moved, resets, batches } satisfies MovedWordIndex));
        data.port.close();
        post({ type: "movedOut" });
        break;
      case "moveIn":
        data.port.onmessage = ({ data: state }: MessageEvent<MovedWordIndex>) => {
          data.port.close();
          index = NoteSearchIndex.moved<IndexedNote>(state.moved);
          ({ resets, batches } = state);
          post({ type: "movedIn" });
        };
        break;
      case "search": {
        const hits = index.search(data.query, data.options).map((row) => ({ id: row.note.id, score: row.score }));
        post({ type: "answer", key: data.key, hits });
      }
    }
  };
}
