import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ShellReply } from "./transport";

/** A host stand-in speaking the transport's protocol; lets each test decide when messages arrive. */
function fakeHost() {
  let channelSink: (id: number, m: unknown) => void = () => {};
  let eventSink: (e: string, p: unknown, ids: number[]) => void = () => {};
  const calls: { cmd: string; args: Record<string, unknown>; reply: (reply: ShellReply) => void }[] = [];
  // Calls whose text comes in parts: posted at once, their parts read when the test says.
  const inParts: { cmd: string; read: () => Promise<string>; reply: (reply: ShellReply) => void }[] = [];
  const t = {
    invoke: (cmd: string, argsJson: string) =>
      new Promise<ShellReply>((resolve) => calls.push({ cmd, args: JSON.parse(argsJson), reply: resolve })),
    invokeInParts: (cmd: string, parts: AsyncIterator<string>) =>
      new Promise<ShellReply>((resolve) => {
        const read = async () => {
          let text = "";
          for (let next = await parts.next(); !next.done; next = await parts.next()) text += next.value;
          return text;
        };
        inParts.push({ cmd, read, reply: resolve });
        calls.push({ cmd, args: {}, reply: resolve });
      }),
    onChannelMessage: (fn: typeof channelSink) => (channelSink = fn),
    onEvent: (fn: typeof eventSink) => (eventSink = fn),
  };
  (globalThis as unknown as { window: unknown }).window = { __TOLVAR_SHELL__: t };
  return { calls, inParts, channel: (id: number, m: unknown) => channelSink(id, m), event: (e: string, p: unknown, ids: number[]) => eventSink(e, p, ids) };
}

let host: ReturnType<typeof fakeHost>;
beforeEach(() => {
  vi.resetModules();
  host = fakeHost();
});

describe("invoke", () => {
  it("resolves with the JSON value and rejects with the host's text as a string", async () => {
    const { invoke } = await import("./core");
    const ok = invoke("get_os_username");
    const bad = invoke("nope", { a: 1 });
    await vi.waitFor(() => expect(host.calls).toHaveLength(2));
    expect(host.calls[1]).toMatchObject({ cmd: "nope", args: { a: 1 } });
    host.calls[0].reply(JSON.stringify({ ok: true, value: { name: "ana", n: [1, 2] } }));
    host.calls[1].reply(JSON.stringify({ ok: false, error: "Command nope not found" }));
    await expect(ok).resolves.toEqual({ name: "ana", n: [1, 2] });
    const reason = await bad.catch((e: unknown) => e);
    expect(reason).toBe("Command nope not found");
  });

  it("holds the answer until every channel message the host counted has arrived, in order", async () => {
    const { invoke, Channel } = await import("./core");
    const ch = new Channel<number>();
    const got: number[] = [];
    ch.onmessage = (m) => got.push(m);
    let settled = false;
    const p = invoke("claude_code_prompt", { onChunk: ch }).then((v) => {
      settled = true;
      return v;
    });
    await vi.waitFor(() => expect(host.calls).toHaveLength(1));
    expect(host.calls[0].args.onChunk).toEqual({ __tolvarChannel__: ch.id });
    host.channel(ch.id, 0);
    // The answer overtakes the remaining messages on the way.
    host.calls[0].reply(JSON.stringify({ ok: true, value: null, channels: { [ch.id]: 3 } }));
    await new Promise((r) => setTimeout(r, 5));
    expect(settled).toBe(false);
    host.channel(ch.id, 1);
    host.channel(ch.id, 2);
    await expect(p).resolves.toBeNull();
    expect(got).toEqual([0, 1, 2]);
    // Messages after the answer still reach the channel (a watch keeps sending).
    host.channel(ch.id, 3);
    expect(got).toEqual([0, 1, 2, 3]);
  });

  it("takes a reply the host's script already read (a long list) as it takes a reply's text", async () => {
    const { invoke, Channel } = await import("./core");
    const ch = new Channel<number>();
    const got: number[] = [];
    ch.onmessage = (m) => got.push(m);
    const results = [{ status: "written", size: 3, mtime: 1.5 }, { status: "exists" }];
    let settled = false;
    const list = invoke("write_text_files", { onChunk: ch }).then((v) => ((settled = true), v));
    const refused = invoke("write_text_files").catch((e: unknown) => e);
    await vi.waitFor(() => expect(host.calls).toHaveLength(2));
    host.calls[0].reply({ ok: true, value: results, channels: { [ch.id]: 1 } });
    host.calls[1].reply({ ok: false, error: "La commande a échoué." });
    await expect(refused).resolves.toBe("La commande a échoué.");
    expect(settled).toBe(false);
    host.channel(ch.id, 7);
    await expect(list).resolves.toEqual(results);
    expect(got).toEqual([7]);
  });
});

describe("invoke with large arguments", () => {
  it("posts them at once in the order of the calls, and reads their text only as the host takes it", async () => {
    const { invoke } = await import("./core");
    const text = "Été, une ligne 😀.\n".repeat(60_000);
    const files = Array.from({ length: 20_000 }, (_, i) => ({ path: `d/n${i}.md`, text: `# ${i}` }));
    let built = 0;
    const last = { toJSON: () => ++built };
    const calls = [
      invoke("write_text_file", { path: "a.md", text, last }),
      invoke("get_os_username"),
      invoke("write_text_files", { files, last }),
      invoke("plugin:path|join", { paths: ["a", "b"] }),
    ];
    // Every call is with the host before any large text is made: none waits for another's.
    expect(host.calls.map((c) => c.cmd)).toEqual(["write_text_file", "get_os_username", "write_text_files", "plugin:path|join"]);
    expect(host.inParts.map((c) => c.cmd)).toEqual(["write_text_file", "write_text_files"]);
    await new Promise((r) => setTimeout(r, 5));
    expect(built).toBe(0);
    expect(JSON.parse(await host.inParts[0].read())).toEqual({ path: "a.md", text, last: 1 });
    expect(JSON.parse(await host.inParts[1].read())).toEqual({ files, last: 2 });
    for (const c of host.calls) c.reply(JSON.stringify({ ok: true, value: c.cmd }));
    await expect(Promise.all(calls)).resolves.toEqual(["write_text_file", "get_os_username", "write_text_files", "plugin:path|join"]);
  });

  it("a stand-in transport without parts gets the whole text, in the order of the calls", async () => {
    const shell = (globalThis as unknown as { window: { __TOLVAR_SHELL__: { invokeInParts?: unknown } } }).window.__TOLVAR_SHELL__;
    delete shell.invokeInParts;
    const { invoke } = await import("./core");
    const text = "é".repeat(300_000);
    void invoke("write_text_file", { path: "a.md", text });
    void invoke("get_os_username");
    expect(host.calls.map((c) => [c.cmd, c.args])).toEqual([["write_text_file", { path: "a.md", text }], ["get_os_username", {}]]);
  });
});

describe("events", () => {
  it("delivers to the listener ids the host names, and unlisten stops delivery", async () => {
    const { listen } = await import("./event");
    const seen: string[] = [];
    const pending = listen<string>("opened-file", (e) => seen.push(`${e.event}:${e.payload}`));
    await vi.waitFor(() => expect(host.calls).toHaveLength(1));
    expect(host.calls[0].cmd).toBe("plugin:event|listen");
    const id = host.calls[0].args.handler as number;
    host.calls[0].reply(JSON.stringify({ ok: true, value: id }));
    const unlisten = await pending;
    host.event("opened-file", "a", [id]);
    host.event("opened-file", "b", [id + 100]);
    unlisten();
    host.event("opened-file", "c", [id]);
    expect(seen).toEqual(["opened-file:a"]);
    expect(host.calls[1]).toMatchObject({ cmd: "plugin:event|unlisten", args: { event: "opened-file", eventId: id } });
  });

  it("a refused listen rejects with the text and leaves no handler behind", async () => {
    const { listen } = await import("./event");
    const seen: unknown[] = [];
    const pending = listen("bad name!", (e) => seen.push(e));
    await vi.waitFor(() => expect(host.calls).toHaveLength(1));
    const id = host.calls[0].args.handler as number;
    host.calls[0].reply(JSON.stringify({ ok: false, error: "invalid args `event` for command `listen`: x" }));
    await expect(pending).rejects.toBe("invalid args `event` for command `listen`: x");
    host.event("bad name!", 1, [id]);
    expect(seen).toEqual([]);
  });
});
