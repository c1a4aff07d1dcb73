import { beforeEach, describe, expect, it, vi } from "vitest";

const calls: { cmd: string; args: Record<string, unknown> }[] = [];
let answer: (cmd: string) => Promise<unknown> = () => Promise.resolve(null);

vi.mock("./core", () => ({
  invoke: (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push({ cmd, args });
    return answer(cmd);
  },
  Channel: class {
    onmessage: (msg: unknown) => void = () => {};
  },
}));

const fs = await import("./fs");

beforeEach(() => {
  calls.length = 0;
  answer = () => Promise.resolve(null);
});

describe("fs bridge", () => {
  it("sends each call to its plug-in command, relative to the Documents folder", async () => {
    const cases: [() => Promise<unknown>, string, Record<string, unknown>][] = [
      [() => fs.exists("TolvarNotes/a.md"), "plugin:fs|exists", { path: "TolvarNotes/a.md" }],
      [() => fs.mkdir("TolvarNotes/x"), "plugin:fs|mkdir", { path: "TolvarNotes/x", recursive: false }],
      [() => fs.mkdir("TolvarNotes/x", { recursive: true }), "plugin:fs|mkdir", { path: "TolvarNotes/x", recursive: true }],
      [() => fs.readDir("TolvarNotes"), "plugin:fs|read_dir", { path: "TolvarNotes" }],
      [() => fs.stat("TolvarNotes/a.md"), "plugin:fs|stat", { path: "TolvarNotes/a.md" }],
      [() => fs.readTextFile("TolvarNotes/a.md"), "plugin:fs|read_text_file", { path: "TolvarNotes/a.md" }],
      [() => fs.writeTextFile("TolvarNotes/a.md", "é"), "plugin:fs|write_text_file", { path: "TolvarNotes/a.md", text: "é" }],
      [() => fs.writeFile("TolvarNotes/i.png", new Uint8Array([0, 1, 2, 255])), "plugin:fs|write_file",
        { path: "TolvarNotes/i.png", data: "AAEC/w==" }],
      [() => fs.remove("TolvarNotes/d", { recursive: true }), "plugin:fs|remove", { path: "TolvarNotes/d", recursive: true }],
      [() => fs.remove("TolvarNotes/f"), "plugin:fs|remove", { path: "TolvarNotes/f", recursive: false }],
      [() => fs.writeTextFiles([{ path: "TolvarNotes/a.md", text: "é", expect: { absent: true } }]), "plugin:fs|write_text_files",
        { files: [{ path: "TolvarNotes/a.md", text: "é", expect: { absent: true } }] }],
      [() => fs.removeIfUnchanged("TolvarNotes/f.md", { size: 3, mtime: 1_700_000_000_123, hash: "5381:0" }), "plugin:fs|remove_if_unchanged",
        { path: "TolvarNotes/f.md", size: 3, mtime: 1_700_000_000_123, hash: "5381:0" }],
    ];
    for (const [run, cmd, args] of cases) {
      calls.length = 0;
      await run();
      expect(calls).toEqual([{ cmd, args: { ...args, baseDir: "document" } }]);
    }
  });

  it("passes answers through and rejects with the host's text unchanged", async () => {
    answer = () => Promise.resolve([{ name: "a.md", isDirectory: false, isFile: true, isSymlink: false, size: 3, mtime: 1_700_000_000_123 }]);
    await expect(fs.readDir("TolvarNotes")).resolves.toEqual([
      { name: "a.md", isDirectory: false, isFile: true, isSymlink: false, size: 3, mtime: 1_700_000_000_123 },
    ]);
    answer = () => Promise.reject("forbidden path: /home/u/Documents/Autre");
    await expect(fs.readTextFile("Autre")).rejects.toBe("forbidden path: /home/u/Documents/Autre");
    await expect(fs.writeTextFile("Autre", "x")).rejects.toBe("forbidden path: /home/u/Documents/Autre");
  });

  it("encodes every byte value and large buffers as base64", () => {
    const all = new Uint8Array(256).map((_, i) => i);
    expect(Buffer.from(fs.toBase64(all), "base64")).toEqual(Buffer.from(all));
    const big = new Uint8Array(300_000).map((_, i) => (i * 7) & 0xff);
    expect(Buffer.from(fs.toBase64(big), "base64").equals(Buffer.from(big))).toBe(true);
    expect(fs.toBase64(new Uint8Array())).toBe("");
  });

  it("forwards watch events until unwatched, then stops the host's watch once", async () => {
    answer = (cmd) => Promise.resolve(cmd === "plugin:fs|watch" ? 7 : null);
    const seen: unknown[] = [];
    const unwatch = await fs.watch("TolvarNotes", (ev) => seen.push(ev), { recursive: true });
    const watchCall = calls[0];
    expect(watchCall.cmd).toBe("plugin:fs|watch");
    expect(watchCall.args).toMatchObject({ path: "TolvarNotes", recursive: true, baseDir: "document" });
    const channel = watchCall.args.onEvent as { onmessage: (m: unknown) => void };
    channel.onmessage({ kind: "create", paths: ["TolvarNotes/a.md"] });
    channel.onmessage({ kind: "modify", paths: ["TolvarNotes/a.md"] });
    unwatch();
    unwatch();
    channel.onmessage({ kind: "remove", paths: ["TolvarNotes/a.md"] });
    expect(seen).toEqual([
      { kind: "create", paths: ["TolvarNotes/a.md"] },
      { kind: "modify", paths: ["TolvarNotes/a.md"] },
    ]);
    expect(calls.slice(1)).toEqual([{ cmd: "plugin:fs|unwatch", args: { rid: 7 } }]);
  });
});
