/**
 * Commands and channels of the desktop host. `invoke` resolves with the host's JSON answer and rejects with
 * the host's error text (a string, exactly as sent). A `Channel` passed among the arguments receives every
 * message the host sends on it, in order, and all of them before the call's answer.
 */
import { isLarge, jsonParts } from "./slicedJson";
import { transport, type ShellReply, type ShellTransport } from "./transport";

/** `channels`: messages each channel of the call had sent when the host answered. */
type Reply = Exclude<ShellReply, string>;

const channels = new Map<number, Channel<never>>();
let nextChannelId = 1;
let wired: ShellTransport | null = null;

function shell(): ShellTransport {
  if (!wired) {
    wired = transport();
    wired.onChannelMessage((id, message) => channels.get(id)?.deliver(message as never));
  }
  return wired;
}

export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (msg: T) => void = () => {};
  #received = 0;
  #waiters: { count: number; resolve: () => void }[] = [];

  constructor() {
    this.id = nextChannelId++;
    channels.set(this.id, this as Channel<never>);
  }

  /** @internal */
  deliver(message: T): void {
    this.#received++;
    try {
      this.onmessage(message);
    } finally {
      // A watch's channel gets thousands of messages a second and nobody waiting on any of them.
      if (this.#waiters.length > 0) this.#waiters = this.#waiters.filter((w) => {
        if (w.count > this.#received) return true;
        w.resolve();
        return false;
      });
    }
  }

  /** @internal resolves once `count` messages have arrived. */
  received(count: number): Promise<void> {
    if (this.#received >= count) return Promise.resolve();
    return new Promise((resolve) => this.#waiters.push({ count, resolve }));
  }

  /** How the channel travels inside a call's arguments. */
  toJSON(): { __tolvarChannel__: number } {
    return { __tolvarChannel__: this.id };
  }
}

// Calls reach the host in the order they were made (it keeps that order for its ordered commands): a large
// call's first message, naming its command, goes at once, and its argument text follows part by part as
// the host takes it, so the calls made meanwhile are not held behind it. Its caller hands over arguments
// it no longer changes (the mirror's batches and texts are built for the call). A stand-in transport
// without parts (a browser test's) gets the whole text at once.
function post(cmd: string, args: Record<string, unknown>): Promise<ShellReply> {
  const t = shell();
  if (t.invokeInParts && isLarge(args)) return t.invokeInParts(cmd, jsonParts(args));
  return t.invoke(cmd, JSON.stringify(args));
}

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const got = await post(cmd, args);
  const reply = typeof got === "string" ? (JSON.parse(got) as Reply) : got;
  if (reply.channels) {
    await Promise.all(
      Object.entries(reply.channels).map(([id, count]) => channels.get(Number(id))?.received(count)),
    );
  }
  if (!reply.ok) throw reply.error ?? "";
  return reply.value as T;
}
