/**
 * The command bridge in the real window: the program's commands, the shell's refusals, channels and events,
 * as the page sees them through bridge/core.ts and bridge/event.ts.
 */
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";
import { floodBridge, learnBridgeKey, sendOversized } from "../support/bridgeFlood";
import { until } from "../support/patience";
import { launchDesktop, type DesktopApp, type PageImport } from "../support/webdriver";

// Each launch of the real window can take tens of seconds on a loaded machine.

let app: DesktopApp;
// Available in the page while run() executes.
declare const pageImport: PageImport;
beforeAll(async () => {
  app = await launchDesktop({ env: { USER: "ana-e2e" } });
  await app.waitFor(() => true);
});
afterAll(async () => app?.close());

/** invoke() of the page's own core module: the answer, or the rejection as the page received it. */
async function call(cmd: string, args: Record<string, unknown> = {}) {
  return app.run(
    async (core: string, c: string, a: Record<string, unknown>) => {
      const { invoke } = await pageImport(core);
      try {
        return { ok: true, value: await invoke(c, a) };
      } catch (e) {
        return { ok: false, type: typeof e, error: e };
      }
    },
    app.module("core"),
    cmd,
    args,
  );
}

describe("dispatch", () => {
  it("answers the program's commands and refuses the rest with the exact texts", async () => {
    const cases: [string, Record<string, unknown>, { value?: unknown; error?: string }][] = [
      ["get_os_username", {}, { value: "ana-e2e" }],
      ["take_opened_file", {}, { value: null }],
      ["Get_os_username", {}, { error: "Command Get_os_username not found" }],
      ["get_os_usernamex", {}, { error: "Command get_os_usernamex not found" }],
      ["", {}, { error: "Command  not found" }],
      // A name cut at a NUL is never the command it starts with, granted or not.
      ...["get_os_username\u0000evil", "plugin:path|join\u0000", "plugin:fs|read_file\u0000x"].map(
        (name): [string, Record<string, unknown>, { error: string }] => [
          name,
          { paths: ["a", "b"], path: "x" },
          { error: `Le nom de commande ${JSON.stringify(name)} contient un caractère de contrôle : la commande est refusée.` },
        ],
      ),
      [
        "load_credential",
        {},
        { error: "invalid args `account` for command `load_credential`: command load_credential missing required key account" },
      ],
      [
        "store_credential",
        { account: 5, value: "" },
        { error: "invalid args `account` for command `store_credential`: invalid type: integer `5`, expected a string" },
      ],
      // none of these reaches the save dialog
      ["save_pdf", { defaultName: "note.pdf", data: [1, 2] }, { error: "Les données reçues ne sont pas un document PDF." }],
      [
        "save_pdf",
        { defaultName: "note.pdf", data: [37, 80, 68, 70, 45, 256] },
        { error: "invalid args `data` for command `save_pdf`: invalid value: integer `256`, expected an integer from 0 to 255" },
      ],
      [
        "save_pdf",
        { data: [] },
        { error: "invalid args `defaultName` for command `save_pdf`: command save_pdf missing required key defaultName" },
      ],
      ["plugin:fs|read_file", { path: "x" }, { error: "Command plugin:fs|read_file not allowed by ACL" }],
      ["plugin:dialog|save", {}, { error: "Command plugin:dialog|save not allowed by ACL" }],
      ["plugin:window|set_title", { value: "x" }, { error: "Command plugin:window|set_title not allowed by ACL" }],
      ["plugin:nothing|here", {}, { error: "Command plugin:nothing|here not allowed by ACL" }],
      ["plugin:menu|new", {}, { error: "Command plugin:menu|new not found" }],
      ["plugin:app|name", {}, { value: "Tolvar Notes" }],
      ["plugin:app|version", {}, { value: "0.8.5" }],
      ["plugin:window|title", {}, { value: "Tolvar Notes" }],
      ["plugin:path|join", { paths: ["a", "b/../c"] }, { value: "a/c" }],
    ];
    for (const [cmd, args, want] of cases) {
      const got = await call(cmd, args);
      if (want.error !== undefined) expect(got, cmd).toEqual({ ok: false, type: "string", error: want.error });
      else expect(got, cmd).toEqual({ ok: true, value: want.value });
    }
  });

  it("the program's commands still work after refusals, and the second take_opened_file is null too", async () => {
    expect(await call("take_opened_file")).toEqual({ ok: true, value: null });
    expect(await call("get_os_username")).toEqual({ ok: true, value: "ana-e2e" });
  });
});

describe("who may call", () => {
  it("refuses a message without the key, from the top frame or a frame, and gives frames no bridge", async () => {
    const got = await app.run(async () => {
      // The host's answer comes as the reply's error message, opened by U+001E.
      const post = (w: Window, key: string) =>
        (w as unknown as { webkit: { messageHandlers: { tolvar: { postMessage(m: unknown): Promise<string> } } } }).webkit.messageHandlers.tolvar
          .postMessage({ key, cmd: "get_os_username", args: "{}" })
          .then(() => "no answer", (e: Error) => e.message.slice(e.message.startsWith("\u001e") ? 1 : 0));
      const top = JSON.parse(await post(window, "0".repeat(48)));
      const frame = document.createElement("iframe");
      frame.srcdoc = "<p>frame</p>";
      await new Promise((r) => {
        frame.onload = r;
        document.body.appendChild(frame);
      });
      const w = frame.contentWindow!;
      const inFrame = JSON.parse(await post(w, ""));
      const frameHasBridge = "__TOLVAR_SHELL__" in w;
      frame.remove();
      return { top, inFrame, frameHasBridge };
    });
    expect(got.top).toEqual({ ok: false, error: "Command get_os_username not allowed by ACL" });
    expect(got.inFrame).toEqual({ ok: false, error: "Command get_os_username not allowed by ACL" });
    expect(got.frameHasBridge).toBe(false);
  });
});

describe("channels", () => {
  it("delivers 10,000 messages from a worker thread in order, all before the answer", async () => {
    const got = await app.run(async (core: string) => {
      const { invoke, Channel } = await pageImport(core);
      const ch = new Channel();
      const seen: number[] = [];
      ch.onmessage = (m: number) => seen.push(m);
      const answer = await invoke("__test_channel_burst", { count: 10000, onMessage: ch });
      let ordered = seen.length === 10000;
      for (let i = 0; i < seen.length && ordered; i++) ordered = seen[i] === i;
      return { answer, countAtAnswer: seen.length, ordered };
    }, app.module("core"));
    expect(got).toEqual({ answer: 10000, countAtAnswer: 10000, ordered: true });
  });
});

describe("load", () => {
  it("answers thousands of pipelined calls answered from worker threads, each with its own value", async () => {
    const got = await app.run(async (core: string) => {
      const { invoke } = await pageImport(core);
      let wrong = 0;
      let answered = 0;
      const started = performance.now();
      // Rounds of concurrent calls for several seconds: the host's answers pile up while the page is busy.
      for (let round = 0; round < 40 || performance.now() - started < 12_000; round++) {
        const values = await Promise.all(
          Array.from({ length: 2000 }, (_, i) => invoke("__test_echo", { value: { round, i, text: "é".repeat(i % 50) } })),
        );
        values.forEach((v, i) => {
          const e = v as { round: number; i: number; text: string };
          if (e.round !== round || e.i !== i || e.text !== "é".repeat(i % 50)) wrong++;
        });
        answered += values.length;
        if (round > 400) break;
      }
      return { wrong, enough: answered >= 80_000 };
    }, app.module("core"));
    expect(got).toEqual({ wrong: 0, enough: true });
    // The program still answers afterwards.
    expect(await call("get_os_username")).toEqual({ ok: true, value: "ana-e2e" });
  });

  it("answers a call that comes back long after the page went quiet", async () => {
    // WebKit lets go of its message context after a quiet spell; the answer must not depend on it.
    expect(await call("__test_echo", { value: "tard", delayMs: 15_000 })).toEqual({ ok: true, value: "tard" });
    expect(await call("__test_echo", { value: "ensuite" })).toEqual({ ok: true, value: "ensuite" });
  });
});

describe("events", () => {
  it("delivers host and page events to listeners, stops after unlisten, and forgets listeners on reload", async () => {
    const first = await app.run(
      async (core: string, event: string) => {
        const { invoke } = await pageImport(core);
        // Only what the app itself uses survives the build's tree shaking: emit goes through invoke.
        const { listen } = await pageImport(event);
        const seen: unknown[] = [];
        const stop = await listen("e2e-ping", (e: { event: string; payload: unknown }) => seen.push(e));
        // Events reach the page in the order they were emitted: one that comes later marks the moment
        // an earlier one would have been delivered.
        let marked = 0;
        await listen("e2e-mark", () => marked++);
        const marker = async (n: number) => {
          await invoke("__test_emit", { event: "e2e-mark", payload: n });
          while (marked < n) await new Promise((r) => setTimeout(r, 20));
        };
        await invoke("__test_emit", { event: "e2e-ping", payload: { from: "host" } });
        await invoke("plugin:event|emit", { event: "e2e-ping", payload: { from: "page" } });
        await marker(1);
        stop();
        await invoke("__test_emit", { event: "e2e-ping", payload: { from: "after" } });
        await marker(2);
        return seen;
      },
      app.module("core"),
      app.module("event"),
    );
    expect(first).toEqual([
      { event: "e2e-ping", payload: { from: "host" } },
      { event: "e2e-ping", payload: { from: "page" } },
    ]);

    // A listener left registered, then the page reloads: the new page must get nothing for it.
    await app.run(async (event: string) => {
      const { listen } = await pageImport(event);
      await listen("e2e-stale", () => {});
    }, app.module("event"));
    await app.run(() => {
      (window as unknown as { beforeReload: boolean }).beforeReload = true;
      setTimeout(() => location.reload(), 0);
    });
    await app.waitFor(() => !(window as unknown as { beforeReload?: boolean }).beforeReload);
    const after = await app.run(async (core: string, event: string) => {
      const raw: unknown[] = [];
      const shell = (window as unknown as { __TOLVAR_SHELL__: { onEvent(f: (...a: unknown[]) => void): void } })
        .__TOLVAR_SHELL__;
      const { invoke } = await pageImport(core);
      const { listen } = await pageImport(event);
      // A listener of this page, whose event comes after the stale one and so marks when it would have.
      await listen("e2e-mark", () => {});
      shell.onEvent((...a) => raw.push(a));
      const marked = () => raw.some((a) => JSON.stringify(a).includes("e2e-mark"));
      await invoke("__test_emit", { event: "e2e-stale", payload: 1 });
      await invoke("__test_emit", { event: "e2e-mark", payload: 0 });
      while (!marked()) await new Promise((r) => setTimeout(r, 20));
      return raw.filter((a) => !JSON.stringify(a).includes("e2e-mark"));
    }, app.module("core"), app.module("event"));
    expect(after).toEqual([]);
  });
});

describe("what a script of the page sends with the bridge's key", () => {
  const refused = (cmd: string) => `L'envoi des arguments de la commande ${cmd} a été refusé : ce morceau est ignoré.`;

  it("a transfer that stops arriving is dropped: the ordered call behind it then runs, an unordered one never waited", async () => {
    const key = await app.run(learnBridgeKey);
    const got = await app.run(
      async (core: string, k: string) => {
        const { invoke } = await pageImport(core);
        const mh = (window as unknown as { webkit: { messageHandlers: { tolvar: { postMessage(m: unknown): Promise<string> } } } })
          .webkit.messageHandlers.tolvar;
        const post = (m: Record<string, unknown>) =>
          mh.postMessage({ key: k, ...m }).then(
            () => "no answer",
            (e: Error) => JSON.parse(e.message.slice(e.message.startsWith("\u001e") ? 1 : 0)),
          );
        const opened = await post({ cmd: "__test_echo", part: 7_000_001, length: 100_000, text: '{"value":"' });
        const order: string[] = [];
        const ordered = invoke("__test_echo", { value: "après" }).then((v: string) => order.push(v));
        await invoke("get_os_username").then(() => order.push("get_os_username"));
        await ordered;
        const late = await post({ part: 7_000_001, text: 'x"}', end: true });
        return { opened, order, late };
      },
      app.module("core"),
      key,
    );
    expect(got).toEqual({
      opened: { ok: true, value: null },
      order: ["get_os_username", "après"],
      late: { ok: false, error: "L'envoi des arguments de la commande __test_echo a été abandonné (aucun morceau reçu depuis 30 s)." },
    });
  });

  it("oversized messages a page script sends one after the other do not pile up in the host's memory", async () => {
    const rssMiB = () => Number(/^VmRSS:\s+(\d+)/m.exec(readFileSync(`/proc/${app.pid}/status`, "utf8"))![1]) / 1024;
    const key = await app.run(learnBridgeKey);
    const before = rssMiB();
    // 24 texts of 32 Mi one-byte characters: 768 MiB, each refused. The engine's copies used to pile up until
    // its own collection came (RSS 160-193 MiB over its rest here, back down seconds later); the host now has
    // each collected as the next message comes (about 128 MiB, the allocator giving the memory back later).
    const errors = await app.run(sendOversized, key, 24, 32 * 1024 * 1024);
    expect(new Set(errors)).toEqual(
      new Set(["Un morceau des arguments de la commande get_os_username dépasse la taille permise (65536 caractères)."]),
    );
    expect(await call("get_os_username")).toEqual({ ok: true, value: "ana-e2e" });
    expect(rssMiB() - before).toBeLessThan(150);
  });

  it("a flood of unfinished and oversized transfers is refused with the French texts; the window still answers", async () => {
    const key = await app.run(learnBridgeKey);
    const outcome = await app.run(floodBridge, key, {
      transfers: 66,
      piecesEach: 2,
      pieceUnits: 64 * 1024,
      oversizedUnits: 64 * 1024 + 1,
      command: "save_pdf",
      refusedCommand: "plugin:fs|read_file",
    });
    expect(outcome.refusals).toEqual({
      "Un morceau des arguments de la commande save_pdf dépasse la taille permise (65536 caractères).": 1,
      "Un morceau des arguments de la commande get_os_username dépasse la taille permise (65536 caractères).": 1,
      "Les arguments de la commande save_pdf dépassent la taille permise (256 Mio).": 1,
      "Command plugin:fs|read_file not allowed by ACL": 1,
      // the 65th and 66th transfers' first pieces, then their second ones; the refused command's last
      "Trop d'envois sont en cours vers l'application : la commande save_pdf est refusée.": 2,
      [refused("save_pdf")]: 2,
      [refused("plugin:fs|read_file")]: 1,
    });
    expect(outcome.taken).toBe(1 + 64 * 2);
    expect(await call("get_os_username")).toEqual({ ok: true, value: "ana-e2e" });
    expect(await call("plugin:path|join", { paths: ["a", "b"] })).toEqual({ ok: true, value: "a/b" });
    // A large call waits for the flood's transfers to be dropped (no piece for 30 s), then goes through.
    const large = async () => {
      const got = await call("__test_echo", { value: "é".repeat(100_000) });
      return got.ok ? { ok: true, length: (got.value as string).length } : got;
    };
    expect(await large()).toEqual({
      ok: false,
      type: "string",
      error: "Trop d'envois sont en cours vers l'application : la commande __test_echo est refusée.",
    });
    expect(await until("a large call to be taken again", async () => ((await large()).ok ? large() : null))).toEqual({
      ok: true,
      length: 100_000,
    });
  });
});
