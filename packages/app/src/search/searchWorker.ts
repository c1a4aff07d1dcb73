// The word index of the workspace search, off the page's thread: building it over a large workspace is
// seconds of tokenising that would otherwise be sliced between the page's frames. The index is kept in the
// worker's own database between sessions (storedIndexDb.ts).
import type { FromWordIndex, ToWordIndex } from "./searchProtocol";
import { indexedDbIndexStore } from "./storedIndexDb";
import { wordIndexHost } from "./wordIndexHost";

const scope = self as unknown as {
  onmessage: ((e: MessageEvent<ToWordIndex>) => void) | null;
  postMessage(message: FromWordIndex, transfer?: Transferable[]): void;
  indexedDB?: IDBFactory;
};

const store = scope.indexedDB ? indexedDbIndexStore(scope.indexedDB) : null;
const host = wordIndexHost((message, transfer) => scope.postMessage(message, transfer ?? []), store);
scope.onmessage = ({ data }) => host(data);
