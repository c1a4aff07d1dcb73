// The word index of the workspace search, off the page's thread: building it over a large workspace is
// seconds of tokenising that would otherwise be sliced between the page's frames.
import type { FromWordIndex, ToWordIndex } from "./searchProtocol";
import { wordIndexHost } from "./wordIndexHost";

const scope = self as unknown as {
  onmessage: ((e: MessageEvent<ToWordIndex>) => void) | null;
  postMessage(message: FromWordIndex, transfer?: Transferable[]): void;
};

const host = wordIndexHost((message, transfer) => scope.postMessage(message, transfer ?? []));
scope.onmessage = ({ data }) => host(data);
