/**
 * What a hostile script of the page can send the host's command bridge: it learns the bridge's key by
 * wrapping the message handler's postMessage while the page makes a call, then posts messages of its own.
 * Both functions run in the page (pass them to `app.run`), so they use nothing from outside their bodies.
 */

export interface Flood {
  /** Transfers opened and never finished, for a command that keeps no order with the others. */
  transfers: number;
  /** Pieces of `pieceUnits` sent on each of them. */
  piecesEach: number;
  pieceUnits: number;
  /** Length of the oversized piece, whole call and refused command's first piece sent once each. */
  oversizedUnits: number;
  /** Granted command for the unfinished transfers, and a command outside the capability set. */
  command: string;
  refusedCommand: string;
}

export interface FloodOutcome {
  /** How many messages got each refusal text. */
  refusals: Record<string, number>;
  /** Pieces the host took. */
  taken: number;
  /** Text sent, in Mi UTF-16 units. */
  sentMi: number;
}

type Post = (message: Record<string, unknown>) => Promise<string>;

/** Page side: the bridge's key, as a script of the page sees it go by while the page makes a call. */
export async function learnBridgeKey(): Promise<string> {
  const handler = (window as unknown as { webkit: { messageHandlers: { tolvar: { postMessage: Post } } } }).webkit
    .messageHandlers.tolvar;
  const shell = (window as unknown as { __TOLVAR_SHELL__: { invoke(cmd: string, args: string): Promise<string> } })
    .__TOLVAR_SHELL__;
  const original = handler.postMessage;
  let key = "";
  handler.postMessage = function (message: Record<string, unknown>) {
    key = String(message.key);
    return original.call(handler, message);
  };
  try {
    await shell.invoke("get_os_username", "{}");
  } finally {
    handler.postMessage = original;
  }
  return key;
}

/** Page side: sends `flood` with the bridge's `key` and counts the host's answers. */
export async function floodBridge(key: string, flood: Flood): Promise<FloodOutcome> {
  const handler = (window as unknown as { webkit: { messageHandlers: { tolvar: { postMessage: Post } } } }).webkit
    .messageHandlers.tolvar;
  const refusals: Record<string, number> = {};
  let taken = 0;
  let sent = 0;
  const replies: Promise<void>[] = [];
  const noAnswer = () => {
    throw new Error("the host answered with a value, not its marked message");
  };
  const post = (message: Record<string, unknown>) => {
    if (typeof message.text === "string") sent += message.text.length;
    if (typeof message.args === "string") sent += message.args.length;
    replies.push(
      // The host's answer comes as the reply's error message, opened by U+001E.
      handler.postMessage({ key, ...message }).then(noAnswer, (e: Error) => {
        const reply = JSON.parse(e.message.slice(1)) as { ok: boolean; error?: string };
        if (reply.ok) taken++;
        else refusals[reply.error ?? ""] = (refusals[reply.error ?? ""] ?? 0) + 1;
      }),
    );
  };
  const piece = "x".repeat(flood.pieceUnits);
  const huge = "y".repeat(flood.oversizedUnits);
  let part = 1_000_000;
  // An oversized piece on a transfer of its own, an oversized whole call, a declared length over the
  // bound, and a command outside the capability set with an oversized first piece and more behind it.
  part++;
  post({ cmd: flood.command, part, length: flood.oversizedUnits + 1, text: "[" });
  post({ part, text: huge });
  post({ cmd: "get_os_username", args: huge });
  post({ cmd: flood.command, part: ++part, length: 2 ** 40, text: "{" });
  post({ cmd: flood.refusedCommand, part: ++part, length: 2 * flood.oversizedUnits, text: huge });
  post({ part, text: huge, end: true });
  await Promise.all(replies.splice(0));
  // A piece for every transfer in turn, so that none goes quiet for long; after each round the host's
  // answers come in, as for a script that keeps going.
  const first = part + 1;
  const length = flood.piecesEach * flood.pieceUnits + 1;
  for (let round = 0; round < flood.piecesEach; round++) {
    for (let t = 0; t < flood.transfers; t++) {
      post(round === 0 ? { cmd: flood.command, part: first + t, length, text: piece } : { part: first + t, text: piece });
    }
    await Promise.all(replies.splice(0));
  }
  await Promise.all(replies);
  return { refusals, taken, sentMi: sent / (1024 * 1024) };
}

/** Page side: sends `count` whole calls whose arguments are `units` characters long, one after the other. */
export async function sendOversized(key: string, count: number, units: number): Promise<string[]> {
  const handler = (window as unknown as { webkit: { messageHandlers: { tolvar: { postMessage: Post } } } }).webkit
    .messageHandlers.tolvar;
  const errors: string[] = [];
  for (let i = 0; i < count; i++) {
    // A new text each time, as a script building its messages would send.
    const args = String.fromCharCode(97 + (i % 26)).repeat(units);
    await handler.postMessage({ key, cmd: "get_os_username", args }).then(
      () => errors.push("answered with a value"),
      (e: Error) => errors.push((JSON.parse(e.message.slice(1)) as { error?: string }).error ?? "taken"),
    );
  }
  return errors;
}
