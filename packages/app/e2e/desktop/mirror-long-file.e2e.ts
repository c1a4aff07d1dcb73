/**
 * A very long note file put in the Markdown folder in the real desktop window: it becomes its note with its
 * whole text (read through the host's pieces, put into the workspace a piece at a time), the search worker
 * gets that text as bytes and finds a word at its very end, and the file is left as it was.
 */
import { afterAll, beforeAll, expect, test } from "vitest";
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchDesktop, type DesktopApp } from "../support/webdriver";

let app: DesktopApp;
let home: string;
beforeAll(async () => {
  home = mkdtempSync(join(tmpdir(), "tolvar-desktop-"));
  mkdirSync(join(home, "Documents", "TolvarNotes"), { recursive: true });
  app = await launchDesktop({ home });
});
afterAll(async () => app?.close());

// Longer than what goes into a note in one go (two million UTF-16 units), accents and pairs included.
const text = `# Longue\n\n${"Une ligne écrite par un autre programme 😀, très longue.\n".repeat(45_000)}fin zygomorphe\n`;

test("a very long file comes in whole, searchable to its last word, and stays as it was", async () => {
  await app.waitFor(() => document.querySelector(".sidebar .tree-item.note") !== null, 60_000);
  const file = join(home, "Documents", "TolvarNotes", "Longue.md");
  writeFileSync(file, text);
  await app.run(() => window.dispatchEvent(new Event("focus")));
  await app.waitFor(() => document.querySelector('.sidebar .tree-item.note[title="Longue"]') !== null, 120_000);

  await app.run(() => (document.querySelector('.sidebar .tree-item.note[title="Longue"]') as HTMLElement).click());
  const shown = () =>
    app.run(() => {
      const content = document.querySelector(".note-view .cm-content") as (HTMLElement & { cmTile?: { view: unknown }; cmView?: { view: unknown } }) | null;
      const view = (content?.cmTile?.view ?? content?.cmView?.view) as { state: { doc: { length: number; sliceString(from: number, to?: number): string } } } | undefined;
      if (!view) return null;
      const { doc } = view.state;
      return { length: doc.length, head: doc.sliceString(0, 40), tail: doc.sliceString(doc.length - 40) };
    });
  await expect.poll(shown, { timeout: 60_000 }).toEqual({ length: text.length, head: text.slice(0, 40), tail: text.slice(-40) });

  await app.run(() => {
    const input = document.querySelector<HTMLInputElement>(".search-box input")!;
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, "zygomorphe");
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await app.waitFor(() => [...document.querySelectorAll(".search-result .result-title")].some((e) => e.textContent?.startsWith("Longue")), 60_000);

  // Its record holds the file's size, and the file was not written back.
  const size = () => app.run(() => (JSON.parse(localStorage.getItem("tolvar.mirror.synced") ?? "{}") as Record<string, { s?: number }>)["TolvarNotes/Longue.md"]?.s);
  await expect.poll(size, { timeout: 60_000 }).toBe(Buffer.byteLength(text));
  expect(readFileSync(file, "utf8")).toBe(text);
});
