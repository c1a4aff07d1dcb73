import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

// The host's page script, run as the host runs it (the wrapper of shell/bridge/bridge_script.cpp), against a fake
// message handler that answers as the host's call intake does: through the reply's error, opened by the
// answer mark; pieces taken with TAKEN; a held answer asked for piece by piece.
const source = readFileSync(
  fileURLToPath(new URL("../../../../apps/desktop/native/src/shell/bridge/bridge_page.js", import.meta.url)),
  "utf8",
);
const MARK = "\u001e";
const TAKEN = '{"ok":true,"value":null}';
const KEY = "clé-\"de'test";
const PIECE = 8;

type Message = Record<string, unknown>;
type Answer = string | { resolved: true };

interface BridgeGlobal {
  invoke(cmd: string, argsJson: string): Promise<unknown>;
  invokeInParts(cmd: string, parts: AsyncIterator<string> | Iterator<string>): Promise<unknown>;
  onChannelMessage(fn: (id: unknown, message: unknown) => void): void;
  onEvent(fn: (...args: unknown[]) => void): void;
  __deliver(text: string): void;
}

/** A page with the script installed; `answer` decides each message's answer, given in a later task. */
function install(answer: (message: Message) => Answer, options: { top?: boolean; handler?: boolean } = {}) {
  const sent: Message[] = [];
  const timers: Array<() => void> = [];
  let inFlight = 0;
  let mostInFlight = 0;
  const postMessage = (message: Message) => {
    sent.push(structuredClone(message));
    inFlight++;
    mostInFlight = Math.max(mostInFlight, inFlight);
    const reply = answer(message);
    return new Promise((resolve, reject) =>
      setTimeout(() => {
        inFlight--;
        if (typeof reply === "string") reject(new Error(MARK + reply));
        else resolve(undefined);
      }, 0),
    );
  };
  const page: Record<string, unknown> = {
    webkit: options.handler === false ? undefined : { messageHandlers: { tolvar: { postMessage } } },
  };
  page.top = options.top === false ? {} : page;
  const config = JSON.stringify({ global: "__SHELL__", handler: "tolvar", key: KEY, piece: PIECE });
  const wrapped = `(function () {\n${source}\ninstallBridge(window, ${config});\n})();`;
  const run = () => new Function("window", "setTimeout", wrapped)(page, (fn: () => void) => timers.push(fn));
  run();
  return {
    page,
    sent,
    run,
    timers,
    mostInFlight: () => mostInFlight,
    shell: page.__SHELL__ as BridgeGlobal,
  };
}

/** Answers as the intake does for whole calls and pieced ones; `reply` gives a finished call's reply. */
function intake(reply: (cmd: string, args: string) => string, refuse?: (cmd: string) => string | undefined) {
  const transfers = new Map<number, { cmd: string; text: string }>();
  const aborted: number[] = [];
  const answer = (m: Message): Answer => {
    expect(m.key).toBe(KEY);
    if (typeof m.args === "string") return reply(m.cmd as string, m.args);
    const part = m.part as number;
    if (m.abort) {
      aborted.push(part);
      transfers.delete(part);
      return TAKEN;
    }
    if (typeof m.cmd === "string") {
      const refusal = refuse?.(m.cmd);
      if (refusal) return refusal;
      transfers.set(part, { cmd: m.cmd, text: "" });
    }
    const t = transfers.get(part);
    if (!t) return '{"ok":false,"error":"inconnu"}';
    t.text += m.text as string;
    if (m.end) {
      transfers.delete(part);
      return reply(t.cmd, t.text);
    }
    return TAKEN;
  };
  return { answer, aborted };
}

const echo = (cmd: string, args: string) => JSON.stringify({ ok: true, value: { cmd, args } });

describe("the host's page script", () => {
  it("sends a short call whole, with the key, and resolves with the host's reply", async () => {
    const { answer } = intake(echo);
    const { shell, sent } = install(answer);
    await expect(shell.invoke("plugin:fs|stat", '{"a":1}')).resolves.toBe(
      JSON.stringify({ ok: true, value: { cmd: "plugin:fs|stat", args: '{"a":1}' } }),
    );
    expect(sent).toEqual([{ key: KEY, cmd: "plugin:fs|stat", args: '{"a":1}' }]);
  });

  it("sends a long call in pieces, a few ahead, never splitting a surrogate pair", async () => {
    const { answer } = intake(echo);
    const { shell, sent, mostInFlight } = install(answer);
    // Astral characters at every offset, so that some piece would end between the halves of a pair.
    const args = JSON.stringify({ text: "ab😀cdefg😀😀hijklmnop😀qr".repeat(20) });
    const reply = JSON.parse((await shell.invoke("plugin:fs|write", args)) as string);
    expect(reply.value).toEqual({ cmd: "plugin:fs|write", args });
    expect(sent[0]).toMatchObject({ cmd: "plugin:fs|write", text: "", length: args.length });
    const pieces = sent.slice(1).map((m) => m.text as string);
    expect(pieces.every((p) => p.length <= PIECE)).toBe(true);
    for (const p of pieces) {
      const last = p.charCodeAt(p.length - 1);
      expect(last >= 0xd800 && last <= 0xdbff).toBe(false);
    }
    expect(sent.at(-1)).toMatchObject({ end: true });
    expect(sent.filter((m) => m.end)).toHaveLength(1);
    expect(mostInFlight()).toBeLessThanOrEqual(4);
  });

  it("ends a pieced call at the host's refusal of its first message", async () => {
    const refusal = '{"ok":false,"error":"Commande non autorisée"}';
    const { answer } = intake(echo, () => refusal);
    const { shell, sent, mostInFlight } = install(answer);
    await expect(shell.invoke("plugin:secret|read", JSON.stringify({ t: "x".repeat(200) }))).resolves.toBe(refusal);
    // Only what was already under way when the refusal came: never the rest of the text.
    expect(sent.length).toBeLessThanOrEqual(mostInFlight());
    expect(sent.some((m) => m.end)).toBe(false);
  });

  it("drops the transfer and fails the call when its text cannot be made", async () => {
    const { answer, aborted } = intake(echo);
    const { shell, sent } = install(answer);
    let given = 0;
    const parts = {
      next: () => (given++ < 2 ? Promise.resolve({ done: false, value: "0123456789" }) : Promise.reject(new Error("lecture"))),
    };
    await expect(shell.invokeInParts("plugin:fs|write", parts as AsyncIterator<string>)).rejects.toThrow("lecture");
    await new Promise((r) => setTimeout(r, 10));
    expect(aborted).toEqual([sent[0].part]);
  });

  it.each([
    ["a whole text", '{"answer":7,"pieces":3}', ['{"ok":true,', '"value":', '"abc"}'], '{"ok":true,"value":"abc"}'],
    ["a list", '{"answer":7,"pieces":2,"reply":{"ok":true}}', ["1,2", '{"n":3}'], { ok: true, value: [1, 2, { n: 3 }] }],
    ["a text value", '{"answer":7,"pieces":2,"reply":{"ok":true},"text":true}', ["a\\n", "\\u00e9"], { ok: true, value: "a\né" }],
  ])("takes a held answer piece by piece: %s", async (_name, head, pieces, expected) => {
    const asked: number[] = [];
    const { shell, timers } = install((m) => {
      if (typeof m.args === "string") return head;
      asked.push(m.at as number);
      return "+" + pieces[m.at as number];
    });
    const result = shell.invoke("plugin:fs|read", "{}");
    // List and text pieces are parsed one per task, through the page's timers.
    for (let turn = 0; turn < 50 && timers.length === 0; turn++) await new Promise((r) => setTimeout(r, 0));
    while (timers.length) {
      timers.shift()!();
      await new Promise((r) => setTimeout(r, 0));
    }
    await expect(result).resolves.toEqual(expected);
    expect(asked.sort()).toEqual(pieces.map((_, i) => i));
  });

  it("resolves with the refusal when a held answer's piece is refused", async () => {
    const refusal = '{"ok":false,"error":"Réponse abandonnée"}';
    const { shell } = install((m) => (typeof m.args === "string" ? '{"answer":3,"pieces":4}' : "!" + refusal));
    await expect(shell.invoke("plugin:fs|read", "{}")).resolves.toBe(refusal);
  });

  it("tells the bridge's own failures from the host's answers", async () => {
    const resolved = install(() => ({ resolved: true }));
    await expect(resolved.shell.invoke("x", "{}")).rejects.toThrow("Réponse du programme illisible.");
    const page: Record<string, unknown> = {};
    const webkitError = new Error("WebKit: message handler gone");
    page.top = page;
    page.webkit = { messageHandlers: { tolvar: { postMessage: () => Promise.reject(webkitError) } } };
    const config = JSON.stringify({ global: "__SHELL__", handler: "tolvar", key: KEY, piece: PIECE });
    new Function("window", `(function () {\n${source}\ninstallBridge(window, ${config});\n})();`)(page);
    await expect((page.__SHELL__ as BridgeGlobal).invoke("x", "{}")).rejects.toBe(webkitError);
  });

  it("hands delivered messages to their receivers in order, past one that throws", () => {
    const { shell, timers } = install(() => TAKEN);
    const seen: unknown[] = [];
    shell.onChannelMessage((id, message) => {
      if (message === "boom") throw new Error("receiver");
      seen.push(["channel", id, message]);
    });
    shell.onEvent((...args) => seen.push(["event", ...args]));
    shell.__deliver(JSON.stringify([[0, 1, "a"], [0, 1, "boom"], [1, "fs://change", { p: "x" }, "main"], [0, 2, "b"]]));
    expect(seen).toEqual([
      ["channel", 1, "a"],
      ["event", "fs://change", { p: "x" }, "main"],
      ["channel", 2, "b"],
    ]);
    // The receiver's fault is thrown again in a task of its own, so that the page's error handling sees it.
    expect(timers).toHaveLength(1);
    expect(() => timers[0]()).toThrow("receiver");
  });

  it("installs once, in the top frame with a handler only, as a global the page cannot replace", () => {
    const { page, shell, run } = install(() => TAKEN);
    expect(Object.isFrozen(shell)).toBe(true);
    expect(Object.getOwnPropertyDescriptor(page, "__SHELL__")).toMatchObject({ writable: false, configurable: false });
    expect(() => run()).not.toThrow();
    expect(page.__SHELL__).toBe(shell);
    expect(install(() => TAKEN, { top: false }).page.__SHELL__).toBeUndefined();
    expect(install(() => TAKEN, { handler: false }).page.__SHELL__).toBeUndefined();
  });
});
