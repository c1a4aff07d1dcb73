import { beforeEach, describe, expect, it, vi } from "vitest";

/** A host stand-in speaking the shell transport's protocol; each test decides when messages and answers arrive. */
function fakeHost() {
  let channelSink: (id: number, m: unknown) => void = () => {};
  const calls: { cmd: string; args: Record<string, unknown>; reply: (text: string) => void }[] = [];
  (globalThis as unknown as { window: unknown }).window = {
    __TOLVAR_SHELL__: {
      invoke: (cmd: string, argsJson: string) =>
        new Promise<string>((resolve) => calls.push({ cmd, args: JSON.parse(argsJson), reply: resolve })),
      onChannelMessage: (fn: typeof channelSink) => (channelSink = fn),
      onEvent: () => {},
    },
  };
  const call = async () => {
    await vi.waitFor(() => expect(calls).toHaveLength(1));
    const c = calls[0];
    const channelId = (c.args.onChunk as { __tolvarChannel__: number }).__tolvarChannel__;
    return {
      args: c.args,
      chunk: (piece: string) => channelSink(channelId, piece),
      answer: (sent: number) => c.reply(JSON.stringify({ ok: true, value: null, channels: { [channelId]: sent } })),
      fail: (error: string, sent = 0) =>
        c.reply(JSON.stringify({ ok: false, error, channels: { [channelId]: sent } })),
    };
  };
  return { calls, call };
}

let host: ReturnType<typeof fakeHost>;
beforeEach(() => {
  vi.resetModules();
  host = fakeHost();
});

const settings = { model: "", claudeBin: "" };
const request = (extra: { signal?: AbortSignal; onChunk?: (p: string) => void } = {}) => ({
  system: "Tu es concis.",
  prompt: "Résume ceci.",
  onChunk: () => {},
  ...extra,
});

describe("claudeCodeComplete", () => {
  it.each([
    [{ model: "", claudeBin: "" }, { model: "", bin: "" }],
    [{ model: "  sonnet \n", claudeBin: "  /opt/claude/bin/claude  " }, { model: "sonnet", bin: "/opt/claude/bin/claude" }],
    [{ model: 3 as unknown as string, claudeBin: null as unknown as string }, { model: "", bin: "" }],
  ])("sends the request with the trimmed settings %#", async (s, expected) => {
    const { claudeCodeComplete } = await import("./claudeCode");
    const done = claudeCodeComplete(s, request());
    const c = await host.call();
    expect(host.calls[0].cmd).toBe("claude_code_prompt");
    expect(c.args).toEqual({
      system: "Tu es concis.",
      prompt: "Résume ceci.",
      ...expected,
      onChunk: { __tolvarChannel__: expect.any(Number) },
    });
    c.answer(0);
    await expect(done).resolves.toBe("");
  });

  it("passes every piece to onChunk in order and resolves with them joined, even when the answer overtakes them", async () => {
    const { claudeCodeComplete } = await import("./claudeCode");
    const pieces: string[] = [];
    const done = claudeCodeComplete(settings, request({ onChunk: (p) => pieces.push(p) }));
    const c = await host.call();
    c.chunk("Bon");
    c.answer(3);
    c.chunk("jour, ");
    c.chunk("été !");
    await expect(done).resolves.toBe("Bonjour, été !");
    expect(pieces).toEqual(["Bon", "jour, ", "été !"]);
  });

  it("rejects with the host's text as a plain string after the pieces already sent", async () => {
    const { claudeCodeComplete } = await import("./claudeCode");
    const pieces: string[] = [];
    const done = claudeCodeComplete(settings, request({ onChunk: (p) => pieces.push(p) }));
    const c = await host.call();
    c.chunk("début");
    c.fail("Claude Code s'est arrêté (code 1).", 1);
    const reason = await done.catch((e: unknown) => e);
    expect(reason).toBe("Claude Code s'est arrêté (code 1).");
    expect(pieces).toEqual(["début"]);
  });

  it("a cancellation rejects at once and drops the later pieces, while the host's answer comes later unseen", async () => {
    const { claudeCodeComplete } = await import("./claudeCode");
    const pieces: string[] = [];
    const controller = new AbortController();
    const done = claudeCodeComplete(settings, request({ signal: controller.signal, onChunk: (p) => pieces.push(p) }));
    const c = await host.call();
    c.chunk("avant");
    controller.abort();
    await expect(done).rejects.toThrow("Requête annulée.");
    c.chunk("après");
    c.fail("Claude Code s'est arrêté (code 2).", 2);
    await new Promise((r) => setTimeout(r, 0));
    expect(pieces).toEqual(["avant"]);
  });

  it("an already cancelled request starts nothing", async () => {
    const { claudeCodeComplete } = await import("./claudeCode");
    const controller = new AbortController();
    controller.abort();
    await expect(claudeCodeComplete(settings, request({ signal: controller.signal }))).rejects.toThrow(
      "Requête annulée.",
    );
    await new Promise((r) => setTimeout(r, 0));
    expect(host.calls).toHaveLength(0);
  });

  it("a signal that never fires leaves the answer alone", async () => {
    const { claudeCodeComplete } = await import("./claudeCode");
    const controller = new AbortController();
    const done = claudeCodeComplete(settings, request({ signal: controller.signal }));
    const c = await host.call();
    c.chunk("OK");
    c.answer(1);
    await expect(done).resolves.toBe("OK");
    // Aborting after the answer changes nothing.
    controller.abort();
    await expect(done).resolves.toBe("OK");
  });
});
