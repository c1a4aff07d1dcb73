import type { FromWordIndex, ToWordIndex } from "../searchProtocol";
import type { IndexStore } from "../storedIndexDb";
import { wordIndexHost } from "../wordIndexHost";

/** A stand-in worker running the real word index host; each message is handled later, in order, and cloned as a real one is. */
export class FakeWorker {
  static all: FakeWorker[] = [];
  /** How long each message takes to arrive, in ms. */
  static delays = () => 0;
  /** Where the workers started from now on keep their index between sessions (none unless told). */
  static store: IndexStore | null = null;
  onmessage: ((e: { data: FromWordIndex }) => void) | null = null;
  onerror: (() => void) | null = null;
  onmessageerror: (() => void) | null = null;
  received: Array<ToWordIndex["type"]> = [];
  messages: ToWordIndex[] = [];
  terminated = false;
  /** How long each of this worker's own messages takes to reach the page, in ms (`delays` unless told). */
  replyDelay = () => FakeWorker.delays();
  private chain = Promise.resolve();
  private host = wordIndexHost((message, transfer) => {
    const data = structuredClone(message, { transfer });
    setTimeout(() => !this.terminated && this.onmessage?.({ data }), this.replyDelay());
  }, FakeWorker.store);
  constructor() {
    FakeWorker.all.push(this);
  }
  postMessage(message: ToWordIndex, transfer: ArrayBuffer[] = []) {
    if (this.terminated) throw new Error("posted to a terminated worker");
    const data = structuredClone(message, { transfer });
    this.chain = this.chain
      .then(() => new Promise((r) => setTimeout(r, FakeWorker.delays())))
      .then(() => {
        if (this.terminated) return;
        this.received.push(data.type);
        this.messages.push(data);
        this.host(data);
      });
  }
  terminate() {
    this.terminated = true;
  }
}
