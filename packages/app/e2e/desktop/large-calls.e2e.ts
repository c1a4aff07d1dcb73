/**
 * Calls carrying megabytes through the real window's bridge, which sends them in pieces: they arrive
 * whole (a character cut between two pieces included), so do answers of megabytes, an ordinary call keeps
 * its place among the others, a call made while a large one's text is still being made is not held
 * behind it, and a save_pdf of 10 MiB does not hold back a call made after it. Credentials through the same bridge
 * against a real keyring: a value holding a NUL reads back whole.
 */
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startKeyring, type Keyring } from "../support/keyring";
import { launchDesktop, type DesktopApp, type PageImport } from "../support/webdriver";


let keyring: Keyring;
let app: DesktopApp;
declare const pageImport: PageImport;
beforeAll(async () => {
  keyring = await startKeyring();
  app = await launchDesktop({ env: keyring.env });
  await app.waitFor(() => true);
});
afterAll(async () => {
  await app?.close();
  keyring?.close();
});

/** The size of one piece, in UTF-16 units of the call's JSON text. */
const piece = 64 * 1024;

describe("large arguments", () => {
  it("arrive whole, with a surrogate pair and an accented letter on the borders between pieces", async () => {
    const echoed = await app.run(
      async (core: string, size: number) => {
        const { invoke } = await pageImport(core);
        // The JSON text is '{"value":"' then the value: the emoji's first half falls on a piece's last unit.
        const value = "a".repeat(size - 1 - 10) + "😀" + "é".repeat(size) + "fin";
        const back = (await invoke("__test_echo", { value })) as string;
        return { same: back === value, length: back.length };
      },
      app.module("core"),
      piece,
    );
    expect(echoed).toEqual({ same: true, length: piece - 11 + 2 + piece + 3 });
  });

  it("a large answer arrives whole, taken in pieces, with characters of two and four bytes on their borders", async () => {
    const echoed = await app.run(
      async (core: string) => {
        const { invoke } = await pageImport(core);
        // The answer is '{"ok":true,"value":"' then the value: 'é' straddles the first 256 KiB border,
        // an emoji the second.
        const value = "a".repeat(262_144 - 20 - 1) + "é" + "😀".repeat(70_000) + "fin";
        const back = (await invoke("__test_echo", { value })) as string;
        return { same: back === value, length: back.length };
      },
      app.module("core"),
    );
    expect(echoed).toEqual({ same: true, length: 262_123 + 1 + 140_000 + 3 });
  });

  // Over some ten pieces of 256 KiB. A list: items whose texts hold what separates items (commas, brackets,
  // quotes) and characters of two and four bytes, keys in the host's order (sorted) so that the texts
  // compare. A text: what JSON escapes (quotes, backslashes, line ends, control characters) and characters
  // of two and four bytes, at every place of a piece's border.
  it.each<[string, unknown]>([
    ["list", Array.from({ length: 60_000 }, (_, i) => ({ a: i, b: [i, [i], {}], c: `a,b]c"{é😀}\\ ${i}` }))],
    ["text", Array.from({ length: 120_000 }, (_, i) => `"\\\n\u0001é😀\t${i} `).join("")],
  ])("a long %s answer arrives whole, read a piece at a time: no one parse of all its text", async (_, value) => {
    const outcome = await app.run(
      async (core: string, value: unknown) => {
        const { invoke } = await pageImport(core);
        const parse = JSON.parse;
        let longest = 0;
        JSON.parse = (text: string, reviver?: Parameters<typeof parse>[1]) => {
          longest = Math.max(longest, String(text).length);
          return parse(text, reviver);
        };
        try {
          const back = await invoke("__test_echo", { value });
          return { same: JSON.stringify(back) === JSON.stringify(value), longest, total: JSON.stringify(value).length };
        } finally {
          JSON.parse = parse;
        }
      },
      app.module("core"),
      value,
    );
    expect(outcome.same).toBe(true);
    expect(outcome.total).toBeGreaterThan(10 * 262_144);
    // A piece is at most 256 KiB of UTF-8, so at most as many UTF-16 units, with the brackets around it.
    expect(outcome.longest).toBeLessThanOrEqual(262_144 + 2);
  });

  it("an ordinary call keeps its place: a large event emitted first reaches the listener first", async () => {
    const heard = await app.run(
      async (core: string, events: string, size: number) => {
        const { invoke } = await pageImport(core);
        const { listen } = await pageImport(events);
        const got: string[] = [];
        const stop = await listen("grand-et-petit", (e: { payload: string }) => got.push(e.payload.length > 100 ? "grand" : e.payload));
        const big = invoke("__test_emit", { event: "grand-et-petit", payload: "x".repeat(3 * size) });
        const small = invoke("__test_emit", { event: "grand-et-petit", payload: "petit" });
        await Promise.all([big, small]);
        const deadline = Date.now() + 60_000;
        while (got.length < 2 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
        stop();
        return got;
      },
      app.module("core"),
      app.module("event"),
      piece,
    );
    expect(heard).toEqual(["grand", "petit"]);
  });

  it("a call made while a large call's text is still being made is not held behind it; both arrive whole", async () => {
    const outcome = await app.run(
      async (core: string) => {
        const { invoke } = await pageImport(core);
        const marks: string[] = [];
        // The text is made part by part as the host takes it: its end is reached long after a small call's
        // round trip, unless the small call waits for the whole text.
        const text = "Une ligne accentuée : été 😀.\n".repeat(1_000_000);
        const end = { toJSON: () => (marks.push("text made"), "fin") };
        const big = invoke("__test_echo", { value: { text, end } }).then((back: { text: string; end: string }) => {
          marks.push("large answered");
          return back.text === text && back.end === "fin";
        });
        const small = invoke("plugin:path|join", { paths: ["a", "b"] });
        const other = invoke("get_os_username").then(() => marks.push("small answered"));
        const [whole, joined] = await Promise.all([big, small, other]);
        return { marks, whole, joined };
      },
      app.module("core"),
    );
    expect(outcome.marks).toEqual(["small answered", "text made", "large answered"]);
    expect(outcome.whole).toBe(true);
    expect(outcome.joined).toBe("a/b");
  });

  it("a 10 MiB save_pdf is parsed in full and refused as not a PDF; a call made after it is answered first", async () => {
    const outcome = await app.run(
      async (core: string) => {
        const { invoke } = await pageImport(core);
        const order: string[] = [];
        const data = Array.from({ length: 10 * 1024 * 1024 }, (_, i) => (i * 31) & 255);
        const big = invoke("save_pdf", { defaultName: "grand.pdf", data }).then(
          () => order.push("save_pdf answered"),
          (e: unknown) => order.push(`save_pdf: ${String(e)}`),
        );
        const other = invoke("get_os_username").then(() => order.push("get_os_username"));
        await Promise.all([big, other]);
        // A byte out of range deep inside the list is still found.
        data[9_000_000] = 256;
        const refused = await invoke("save_pdf", { defaultName: "grand.pdf", data }).catch((e: unknown) => String(e));
        return { order, refused };
      },
      app.module("core"),
    );
    expect(outcome.order).toEqual(["get_os_username", "save_pdf: Les données reçues ne sont pas un document PDF."]);
    expect(outcome.refused).toBe(
      "invalid args `data` for command `save_pdf`: invalid value: integer `256`, expected an integer from 0 to 255",
    );
  });
});

describe("credentials in the real keyring", () => {
  it("a value holding a NUL reads back whole; the empty value removes it", async () => {
    const read = await app.run(
      async (core: string) => {
        const { invoke } = await pageImport(core);
        await invoke("store_credential", { account: "sync-password", value: "avant\u0000après" });
        const whole = (await invoke("load_credential", { account: "sync-password" })) as string | null;
        await invoke("store_credential", { account: "sync-password", value: "" });
        const gone = (await invoke("load_credential", { account: "sync-password" })) as string | null;
        return { whole, gone };
      },
      app.module("core"),
    );
    expect(read).toEqual({ whole: "avant\u0000après", gone: null });
  });
});
