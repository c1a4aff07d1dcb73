/**
 * Full-text search in the real desktop window: a query typed in the sidebar finds the first-run welcome note,
 * the word index's worker script loads and answers over the program's own page scheme, and a large first
 * build's hand-over works there: words indexed by one worker move to another, which answers with them.
 */
import { afterAll, beforeAll, expect, test } from "vitest";
import { readdirSync } from "node:fs";
import { resolve } from "node:path";
import { waitLimitMs } from "../support/patience";
import { launchDesktop, type DesktopApp } from "../support/webdriver";

let app: DesktopApp;
beforeAll(async () => {
  app = await launchDesktop();
});
afterAll(async () => app?.close());

const workerFile = readdirSync(resolve(import.meta.dirname, "../../dist/assets")).find((f) => /^searchWorker-.*\.js$/.test(f));

test("a query finds the welcome note; the worker answers over the page's scheme", async () => {
  await app.waitFor(() => document.querySelector('.sidebar .tree-item.note[title="Bienvenue dans Tolvar Notes"]') !== null);
  await app.run(() => {
    const input = document.querySelector<HTMLInputElement>(".search-box input")!;
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, "synchronisation");
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await app.waitFor(
    () => [...document.querySelectorAll(".search-result .result-title")].some((e) => e.textContent?.startsWith("Bienvenue dans Tolvar Notes")),
    60_000,
  );

  expect(workerFile).toBeDefined();
  const hits = await app.run(
    (file: string, limitMs: number) =>
      new Promise<string[]>((ok, fail) => {
        const worker = new Worker(new URL(`assets/${file}`, location.href), { type: "module" });
        const timer = setTimeout(() => fail("pas de réponse du worker"), limitMs);
        worker.onerror = () => fail("le worker ne démarre pas");
        worker.onmessage = (e: MessageEvent<{ type: string; hits?: { id: string }[] }>) => {
          if (e.data.type !== "answer") return;
          clearTimeout(timer);
          worker.terminate();
          ok(e.data.hits!.map((h) => h.id));
        };
        worker.postMessage({
          type: "changes",
          upserts: [[{ id: "x", title: "Essai", archived: false, updatedAt: 0, tags: [] }, "un mot rare : zéphyr"]],
          removals: [],
        });
        worker.postMessage({ type: "search", key: "k", query: "zéphyr", options: {} });
      }),
    workerFile!,
    waitLimitMs,
  );
  expect(hits).toEqual(["x"]);
});

test("words indexed by a helper worker move to the main worker, which answers with them", async () => {
  const hits = await app.run(
    (file: string, limitMs: number) =>
      new Promise<string[]>((ok, fail) => {
        const start = () => new Worker(new URL(`assets/${file}`, location.href), { type: "module" });
        const helper = start();
        const main = start();
        const timer = setTimeout(() => fail("pas de réponse des workers"), limitMs);
        helper.onerror = main.onerror = () => fail("un worker ne démarre pas");
        const note = { id: "x", title: "Essai", archived: false, updatedAt: 0, tags: [] };
        const text = "un mot rare : zéphyr";
        type Part = {
          words: { postings: ArrayBufferView; fieldLengths: ArrayBufferView[]; departures: ArrayBufferView };
          fingerprints: ArrayBufferView;
          lengths: ArrayBufferView;
        };
        helper.onmessage = (e: MessageEvent<{ type: string; part?: Part }>) => {
          if (e.data.type !== "words") return;
          const part = e.data.part!;
          const buffers = [part.words.postings, ...part.words.fieldLengths, part.words.departures, part.fingerprints, part.lengths];
          main.postMessage({ type: "merge", part }, buffers.map((b) => b.buffer));
          main.postMessage({ type: "search", key: "k", query: "zéphyr", options: {} });
        };
        main.onmessage = (e: MessageEvent<{ type: string; hits?: { id: string }[] }>) => {
          if (e.data.type !== "answer") return;
          clearTimeout(timer);
          helper.terminate();
          main.terminate();
          ok(e.data.hits!.map((h) => h.id));
        };
        // The main worker takes in the note without its text, which only the helper sees.
        main.postMessage({ type: "elsewhere", notes: [note] });
        helper.postMessage({ type: "changes", upserts: [[note, text]], removals: [] });
        helper.postMessage({ type: "handOver" });
      }),
    workerFile!,
    waitLimitMs,
  );
  expect(hits).toEqual(["x"]);
});
